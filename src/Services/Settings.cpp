/*
 * Keeps every setting in the platform user defaults through small typed helpers, with macros that
 * generate the getter and setter of most keys. Absent values read as empty text, false, 0 or 0.0,
 * and a few getters supply their own defaults instead. String lists pass through FormatLines and
 * ParseLines, which escape only the lists that need it, and the custom and hidden type filters
 * have their own text forms on top of that. The update postponement is written in the locale's
 * date and time form when that reads back to the same second, and in a fixed ISO form otherwise.
 */
#include "Services/Settings.h"

#include "platform/UserDefaults.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace {
platform::UserDefaults& Store() { return platform::UserDefaults::Standard(); }

// Absent strings read as empty, never null.
QString Str(const QString& key) {
    auto v = Store().String(key);
    return v ? (v->isNull() ? QStringLiteral("") : *v) : QStringLiteral("");
}
void SetStr(const QString& key, const QString& value) { Store().SetString(key, value.isNull() ? QStringLiteral("") : value); }
bool Bool(const QString& key) { return Store().Bool(key, false); }
void SetBool(const QString& key, bool value) { Store().SetBool(key, value); }
int Int(const QString& key) { return Store().Int(key, 0); }
void SetInt(const QString& key, int value) { Store().SetInt(key, value); }
// An unset width or ratio reads 0.0, which the Resolve functions below turn into the default.
float Float(const QString& key) { return Store().Float(key, 0.0f); }
void SetFloat(const QString& key, float value) { Store().SetFloat(key, value); }

QStringList Lines(const QString& key) { return Settings::ParseLines(Str(key)); }
void SetLines(const QString& key, const QStringList& value) { SetStr(key, Settings::FormatLines(value)); }

const QString kColumnLayoutPrefix = QStringLiteral("ColumnLayout:");
} // namespace

// Each macro defines one getter and its setter for a single key of the store.
#define CORV_STRING_KEY(Name, Key) \
    QString Settings::Name() { return Str(QStringLiteral(Key)); } \
    void Settings::Set##Name(const QString& value) { SetStr(QStringLiteral(Key), value); }
#define CORV_BOOL_KEY(Name, Key) \
    bool Settings::Name() { return Bool(QStringLiteral(Key)); } \
    void Settings::Set##Name(bool value) { SetBool(QStringLiteral(Key), value); }
#define CORV_INT_KEY(Name, Key) \
    int Settings::Name() { return Int(QStringLiteral(Key)); } \
    void Settings::Set##Name(int value) { SetInt(QStringLiteral(Key), value); }
#define CORV_FLOAT_KEY(Name, Key) \
    float Settings::Name() { return Float(QStringLiteral(Key)); } \
    void Settings::Set##Name(float value) { SetFloat(QStringLiteral(Key), value); }
#define CORV_LINES_KEY(Name, Key) \
    QStringList Settings::Name() { return Lines(QStringLiteral(Key)); } \
    void Settings::Set##Name(const QStringList& value) { SetLines(QStringLiteral(Key), value); }

// The key text, not the method name, is what the store holds: NoUpdateReminders is saved under
// "Update.NoNotifications", and changing a key string here leaves values saved under the old key
// unread.
CORV_STRING_KEY(LastFolder, "LastFolder")
CORV_STRING_KEY(RightFolder, "RightFolder")
CORV_BOOL_KEY(DualPane, "DualPane")
CORV_BOOL_KEY(FoldersFirst, "FoldersFirst")
CORV_BOOL_KEY(ShowHiddenFiles, "ShowHiddenFiles")
CORV_BOOL_KEY(PreviewImages, "PreviewImages")
CORV_BOOL_KEY(HoverPreview, "HoverPreview")
CORV_BOOL_KEY(AlwaysCalculateFolderSizes, "AlwaysCalculateFolderSizes")
CORV_FLOAT_KEY(SidebarWidth, "SidebarWidth")
CORV_FLOAT_KEY(PaneSplitRatio, "PaneSplitRatio")
CORV_FLOAT_KEY(ImagePopoverWidth, "ImagePopoverWidth")
CORV_FLOAT_KEY(PdfPopoverWidth, "PdfPopoverWidth")

CORV_STRING_KEY(FilterSearch, "FilterSearch")
CORV_INT_KEY(FilterDate, "FilterDate")
CORV_INT_KEY(FilterSize, "FilterSize")
CORV_STRING_KEY(FilterTypes, "FilterTypes")
CORV_LINES_KEY(FilterCustomTypes, "FilterCustomTypes")
CORV_STRING_KEY(FilterDateCustomFrom, "FilterDateCustomFrom")
CORV_STRING_KEY(FilterDateCustomTo, "FilterDateCustomTo")
CORV_STRING_KEY(FilterSizeCustomMin, "FilterSizeCustomMin")
CORV_STRING_KEY(FilterSizeCustomMax, "FilterSizeCustomMax")
CORV_BOOL_KEY(SearchRecursive, "SearchRecursive")

CORV_BOOL_KEY(RightSearchRecursive, "RightSearchRecursive")
CORV_STRING_KEY(RightFilterSearch, "RightFilterSearch")
CORV_INT_KEY(RightFilterDate, "RightFilterDate")
CORV_INT_KEY(RightFilterSize, "RightFilterSize")
CORV_STRING_KEY(RightFilterTypes, "RightFilterTypes")
CORV_LINES_KEY(RightFilterCustomTypes, "RightFilterCustomTypes")
CORV_STRING_KEY(RightFilterDateCustomFrom, "RightFilterDateCustomFrom")
CORV_STRING_KEY(RightFilterDateCustomTo, "RightFilterDateCustomTo")
CORV_STRING_KEY(RightFilterSizeCustomMin, "RightFilterSizeCustomMin")
CORV_STRING_KEY(RightFilterSizeCustomMax, "RightFilterSizeCustomMax")

CORV_LINES_KEY(Bookmarks, "Bookmarks")
CORV_BOOL_KEY(NoUpdateReminders, "Update.NoNotifications")

QString Settings::SortKey() {
    const QString v = Str(QStringLiteral("SortKey"));
    return v.isEmpty() ? QStringLiteral("name") : v;
}
void Settings::SetSortKey(const QString& value) { SetStr(QStringLiteral("SortKey"), value); }

// An absent key reads as the empty string, and so as ascending.
bool Settings::SortAscending() { return Str(QStringLiteral("SortAscending")) != u"false"; }
void Settings::SetSortAscending(bool value) {
    SetStr(QStringLiteral("SortAscending"), value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool Settings::ShowSidebar() {
    const QString key = QStringLiteral("ShowSidebar");
    return Store().Contains(key) ? Store().Bool(key, false) : true;
}
void Settings::SetShowSidebar(bool value) { SetBool(QStringLiteral("ShowSidebar"), value); }

float Settings::ResolveSidebarWidth(float stored) {
    // The negated test also sends NaN to the default, because NaN > 0 is false. Examples: 0 gives
    // 196, 500 clamps to 420 and 100 clamps to 140.
    if (!(stored > 0.0f)) return kDefaultSidebarWidth;
    return std::clamp(stored, kMinSidebarWidth, kMaxSidebarWidth);
}

float Settings::ResolvePaneSplitRatio(float stored) {
    // The ratio follows the same rule: 0.9 clamps to 0.85 and 0.05 clamps to 0.15.
    if (!(stored > 0.0f)) return kDefaultPaneSplitRatio;
    return std::clamp(stored, kMinPaneSplitRatio, kMaxPaneSplitRatio);
}

QList<CustomTypeFilter> Settings::CustomTypeFilters() { return ParseCustomTypeFilters(Str(QStringLiteral("CustomTypeFilters"))); }
void Settings::SetCustomTypeFilters(const QList<CustomTypeFilter>& value) {
    SetStr(QStringLiteral("CustomTypeFilters"), FormatCustomTypeFilters(value));
}

std::set<FileTypeFilter> Settings::HiddenTypeFilters() { return ParseHiddenTypeFilters(Str(QStringLiteral("HiddenTypeFilters"))); }
void Settings::SetHiddenTypeFilters(const std::set<FileTypeFilter>& value) {
    SetStr(QStringLiteral("HiddenTypeFilters"), FormatHiddenTypeFilters(value));
}

std::optional<QString> Settings::GetColumnLayout(const QString& key) {
    // An empty key is refused here and in SetColumnLayout, so the bare prefix is never used as a
    // key.
    if (key.isEmpty()) return std::nullopt;
    return Store().String(kColumnLayoutPrefix + key);
}

void Settings::SetColumnLayout(const QString& key, const QString& value) {
    if (key.isEmpty()) return;
    SetStr(kColumnLayoutPrefix + key, value);
}

std::optional<QString> Settings::NextTimeToCheckUpdates() { return Store().String(QStringLiteral("Update.NextTimeToCheckUpdates")); }
void Settings::SetNextTimeToCheckUpdates(const QString& value) { SetStr(QStringLiteral("Update.NextTimeToCheckUpdates"), value); }

QString Settings::UpdateCheckTimeFormat() {
    const QLocale locale;
    // Example: a short format "M/d/yy" becomes "M/d/yyyy"; every run of y is widened.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    // Short dates often carry a two-digit year, which would not read back into the right century.
    if (!date.contains(QStringLiteral("yyyy"))) date.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    // The zone name of the long time format does not parse back; the time is local anyway.
    QString time = locale.timeFormat(QLocale::LongFormat);
    // Removes each run of "t" that stands as a word, together with the spaces around it, so
    // "h:mm:ss t" becomes "h:mm:ss".
    time.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return date + u' ' + time.trimmed();
}

namespace {
// Fixed ASCII digits; read by QDateTime::fromString in any locale.
const QString kIsoUpdateCheckTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");
} // namespace

// Qt 6.4's parser reads past the end of the shorter day-period text when the two differ in
// length (Ewe's "ŋdi" and "ɣetrɔ"), so such locales never hand it text.
bool Settings::LocaleParserSafe(const QLocale& locale, const QString& format) {
    // A format with no "a" or "A" field writes no day period, so the locale's parser is always
    // used for it.
    if (!format.contains(u'a', Qt::CaseInsensitive)) return true;
    const QString am = locale.amText(), pm = locale.pmText();
    const qsizetype n = am.size();
    // All six spellings must share one length. "AM" and "PM" pass; a pair of lengths 3 and 5
    // fails.
    for (const QString& text : {am, pm, am.toUpper(), pm.toUpper(), am.toLower(), pm.toLower()})
        if (text.size() != n) return false;
    return true;
}

std::optional<QDateTime> Settings::NextTimeToCheckUpdatesTime() {
    const auto text = NextTimeToCheckUpdates();
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    const QLocale locale;
    const QString format = UpdateCheckTimeFormat();
    // For an unsafe locale the locale form is never tried, and the setter writes only the ISO form
    // for it.
    QDateTime t = LocaleParserSafe(locale, format) ? locale.toDateTime(trimmed, format) : QDateTime();
    // Trying the ISO form second also reads text the setter wrote as ISO, whatever the current
    // locale.
    if (!t.isValid()) t = QDateTime::fromString(trimmed, kIsoUpdateCheckTimeFormat);
    if (!t.isValid()) return std::nullopt;
    return t;
}

void Settings::SetNextTimeToCheckUpdatesTime(const QDateTime& localTime) {
    QDateTime t = localTime.toLocalTime();
    // Milliseconds are dropped so that the comparison below can succeed: the format holds at most
    // seconds, so text read back never carries them.
    t.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    const QLocale locale;
    const QString format = UpdateCheckTimeFormat();
    const QString text = locale.toString(t, format);
    // Some locales write text their own parser refuses (digits of another script, day
    // periods it does not know) or cannot read safely; those get a form that always reads back.
    const bool readsBack = LocaleParserSafe(locale, format) && locale.toDateTime(text, format) == t;
    SetNextTimeToCheckUpdates(readsBack ? text : t.toString(kIsoUpdateCheckTimeFormat));
}

// An entry holding a line feed cannot stand on a line of its own, so a list with one is
// stored escaped: a line feed first, then the entries with "\" written "\\" and a line
// feed "\n". No earlier version began a list with an empty line, so what it wrote reads as
// it always did, backslashes included; a list with no such entry is still written plainly,
// so earlier versions read it too.
namespace {
constexpr QChar kEscape = u'\\';

// Example: "a\b" becomes "a\\b", and a line feed inside an entry becomes the two characters
// backslash and n.
QString Escaped(const QString& entry) {
    QString out;
    out.reserve(entry.size());
    for (const QChar c : entry) {
        if (c == kEscape) out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else out += c;
    }
    return out;
}

// A backslash before anything but "\" or "n" stands for itself.
QString Unescaped(const QString& entry) {
    QString out;
    out.reserve(entry.size());
    // Example: "a\\b" gives "a\b", while "a\q" and a lone trailing backslash are kept as written.
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar next = i + 1 < entry.size() ? entry[i + 1] : QChar();
        if (entry[i] == kEscape && (next == kEscape || next == u'n')) {
            out += next == kEscape ? kEscape : QChar(u'\n');
            ++i;
        } else {
            out += entry[i];
        }
    }
    return out;
}
} // namespace

QString Settings::FormatLines(const QStringList& entries) {
    // A first entry that is empty also forces escaping, because plainly joined text would then
    // begin with a line feed and be read as an escaped list.
    const bool escape = (!entries.isEmpty() && entries.first().isEmpty()) ||
                        std::any_of(entries.begin(), entries.end(), [](const QString& e) { return e.contains(u'\n'); });
    if (!escape) return entries.join(u'\n');
    QString out;
    // A line feed precedes each entry, so the text starts with the marker. Example: ["a", x, line
    // feed, y] is stored as line feed, "a", line feed, then x, backslash, n, y.
    for (const QString& entry : entries) out += u'\n' + Escaped(entry);
    return out;
}

QStringList Settings::ParseLines(const QString& stored) {
    // Empty lines are skipped, so empty entries never come back. Only text that begins with a line
    // feed is unescaped.
    QStringList lines = stored.split(u'\n', Qt::SkipEmptyParts);
    if (stored.startsWith(u'\n'))
        for (QString& line : lines) line = Unescaped(line);
    return lines;
}

QList<CustomTypeFilter> Settings::ParseCustomTypeFilters(const QString& stored) {
    QList<CustomTypeFilter> out;
    for (const QString& line : ParseLines(stored)) {
        // The first bar splits the name from the extensions; a line with no bar, or one that
        // starts with a bar, is skipped.
        const qsizetype bar = line.indexOf(u'|');
        if (bar <= 0) continue;
        CustomTypeFilter f;
        f.Name = line.left(bar).trimmed();
        for (const QString& piece : line.mid(bar + 1).split(u',', Qt::SkipEmptyParts)) {
            const QString ext = piece.trimmed();
            // Example: "Pictures | .png, .JPG ,x,." keeps ".png" and ".JPG" as written. It drops
            // "x" for its missing dot and "." for having nothing after the dot.
            if (ext.size() > 1 && ext.startsWith(u'.')) f.Extensions.append(ext);
        }
        // A filter left without a name, or without any extension, is dropped.
        if (f.Name.isEmpty() || f.Extensions.isEmpty()) continue;
        out.append(std::move(f));
    }
    return out;
}

QString Settings::FormatCustomTypeFilters(const QList<CustomTypeFilter>& filters) {
    QStringList lines;
    // When a name holds a line feed, FormatLines escapes the whole list.
    for (const CustomTypeFilter& f : filters) lines.append(f.Name + u'|' + f.Extensions.join(u','));
    return FormatLines(lines);
}

std::set<FileTypeFilter> Settings::ParseHiddenTypeFilters(const QString& stored) {
    std::set<FileTypeFilter> out;
    for (const QString& piece : stored.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        // Example: "3, 0, 14, x" yields only PDFs. 0 is All, 14 is past the last defined value,
        // and x is not a number.
        const int v = piece.trimmed().toInt(&ok, 10);
        if (ok && IsDefinedFileTypeFilter(v) && v != int(FileTypeFilter::All)) out.insert(FileTypeFilter(v));
    }
    return out;
}

QString Settings::FormatHiddenTypeFilters(const std::set<FileTypeFilter>& filters) {
    QStringList parts;
    // std::set iterates in order, so the integers are written ascending, as in "3,7".
    for (FileTypeFilter f : filters) parts.append(QString::number(int(f)));
    return parts.join(u',');
}
