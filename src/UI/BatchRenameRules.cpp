/*
 * Turns a list of file names into new names under one of four modes (find and replace, add text,
 * numbering, case change), picks the rows the preview lists, and counts the results that cannot be
 * applied. Find and replace goes through an anonymous Matcher that splits the find text into fixed
 * runs between stars; Replace and AnyMatch drive its ForEachMatch, and one matcher is built per
 * batch rather than per name. ComputePreview chains ComputeNamesAndRows, DuplicateKeys and
 * IsUnusableName. The surrogate-aware helpers treat a pair as one character, while a lone
 * surrogate from a name that is not UTF-8 is carried through unchanged.
 */
#include "UI/BatchRenameRules.h"

#include "platform/Path.h"
#include "platform/Text.h"

#include <QChar>
#include <QLocale>
#include <algorithm>
#include <optional>
#include <tuple>

namespace {

bool IsHigh(QChar c) { return c.isHighSurrogate(); }
bool IsLow(QChar c) { return c.isLowSurrogate(); }

// A position between two units of one surrogate pair is no place to start or end a match:
// cutting there would leave halves that no file-name bytes stand for.
bool IsBoundary(QStringView s, qsizetype p) {
    // True at either end of the text and everywhere except between a high and a following low
    // unit; for "a😀" (pair at 1 and 2), p = 2 is no boundary.
    return p <= 0 || p >= s.size() || !(IsHigh(s[p - 1]) && IsLow(s[p]));
}

qsizetype NextBoundary(QStringView s, qsizetype p) {
    // Steps over a whole pair, otherwise one unit, including a lone surrogate; at or past the end
    // it still returns p + 1, which is what ends the loops that call it.
    return (p + 1 < s.size() && IsHigh(s[p]) && IsLow(s[p + 1])) ? p + 2 : p + 1;
}

// The find text as runs of fixed tokens between stars. "*" matches the shortest run, "?" one
// character (a surrogate pair is one), anything else itself. Because every star is as short as
// possible, each run after the first sits at its earliest place, so matching is one forward
// scan per run and the whole name is matched in time linear in its length.
class Matcher {
public:
    Matcher(const QString& find, bool caseSensitive, bool wildcards) : caseSensitive_(caseSensitive) {
        // There is always at least one run; each star opens another, so "a*b" gives [a] and [b],
        // and a lone "*" gives two empty runs.
        segments_.emplace_back();
        for (const QChar c : find) {
            if (wildcards && c == u'*') { segments_.emplace_back(); continue; }
            if (wildcards && c == u'?') { segments_.back().push_back(kAny); continue; }
            // Case-insensitive matching folds each find unit here and the name as a whole below,
            // so both sides are compared upper-cased.
            segments_.back().push_back(caseSensitive ? c.unicode() : platform::UpperUnit(c.unicode()));
        }
    }

    // Calls onMatch(start, end) for each non-overlapping match from left to right, until it returns false.
    template <typename F>
    void ForEachMatch(const QString& name, F&& onMatch) const {
        const QString folded = caseSensitive_ ? QString() : platform::ToUpperOrdinal(name);
        const QStringView s = caseSensitive_ ? QStringView(name) : QStringView(folded);
        const qsizetype n = s.size();
        qsizetype start = 0;
        // Going up to n lets an empty first run match at the very end of the name.
        while (start <= n) {
            const qsizetype end = MatchSegmentAt(segments_.front(), s, start);
            // The first run must sit exactly at start; when it does not, the next try is one
            // character later, never inside a pair.
            if (end < 0) { start = NextBoundary(s, start); continue; }
            qsizetype at = end;
            // Each later run is taken at its earliest place after the previous one ended, which is
            // what a shortest star means.
            for (size_t k = 1; k < segments_.size() && at >= 0; ++k) at = FindSegment(segments_[k], s, at);
            // A later run that is found nowhere after this point is found after no later start either.
            if (at < 0) return;
            if (!onMatch(start, at)) return;
            // An empty match moves one character on so the loop advances: find "*" in "ab" with
            // replace "X" matches at 0, 1 and 2 and gives "XaXbX". A non-empty match resumes at
            // its end, so matches never overlap.
            start = at > start ? at : NextBoundary(s, start);
        }
    }

private:
    // One past the highest code point, so no UTF-16 unit of the name ever equals it.
    static constexpr char32_t kAny = 0x110000;
    using Segment = std::vector<char32_t>;

    // End of the run matched exactly at p, or -1; refuses to begin or end inside a pair, so "?" on
    // "😀" at 0 ends at 2, and a run ending in a high unit cannot take half a pair.
    static qsizetype MatchSegmentAt(const Segment& seg, QStringView s, qsizetype p) {
        if (!IsBoundary(s, p)) return -1;
        for (const char32_t token : seg) {
            if (p >= s.size()) return -1;
            if (token == kAny) p = NextBoundary(s, p);
            else if (s[p].unicode() != token) return -1;
            else ++p;
        }
        return IsBoundary(s, p) ? p : -1;
    }

    // End of the earliest match of seg at or after from, or -1.
    static qsizetype FindSegment(const Segment& seg, QStringView s, qsizetype from) {
        // Tries p equal to the size too, so an empty run (a trailing star) matches at the end.
        for (qsizetype p = from; p <= s.size(); ++p)
            if (const qsizetype end = MatchSegmentAt(seg, s, p); end >= 0) return end;
        return -1;
    }

    bool caseSensitive_;
    std::vector<Segment> segments_;
};

// Text between matches is copied from the original name and each match becomes replace; find "a?c"
// with replace "X" turns "abcabc" into "XX". With no match the name comes back as given and
// *anyMatch, when asked for, is false.
QString Replace(const Matcher& matcher, const QString& name, const QString& replace, bool* anyMatch = nullptr) {
    QString out;
    qsizetype copied = 0;
    bool matched = false;
    matcher.ForEachMatch(name, [&](qsizetype start, qsizetype end) {
        out += QStringView(name).mid(copied, start - copied);
        out += replace;
        copied = end;
        matched = true;
        return true;
    });
    if (anyMatch) *anyMatch = matched;
    if (!matched) return name;
    out += QStringView(name).mid(copied);
    return out;
}

bool AnyMatch(const Matcher& matcher, const QString& name) {
    bool found = false;
    // Returning false stops at the first match, so a name is scanned only as far as needed.
    matcher.ForEachMatch(name, [&](qsizetype, qsizetype) {
        found = true;
        return false;
    });
    return found;
}

// A 32-bit integer with white space around it and an optional sign of the current locale.
std::optional<int32_t> ParseInt32(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].isSpace()) ++from;
    while (to > from && text[to - 1].isSpace()) --to;
    QStringView digits = QStringView(text).mid(from, to - from);
    const QLocale locale;
    bool negative = false;
    if (const QString minus = locale.negativeSign(); !minus.isEmpty() && digits.startsWith(minus)) {
        negative = true;
        digits = digits.mid(minus.size());
    } else if (const QString plus = locale.positiveSign(); !plus.isEmpty() && digits.startsWith(plus)) {
        digits = digits.mid(plus.size());
    }
    if (digits.isEmpty()) return std::nullopt;
    int64_t value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Stops once the magnitude passes 2^31, so the int64 cannot overflow; 2^31 itself is let
        // through so "-2147483648" parses, and the check below rejects it without a sign.
        if (value > int64_t(INT32_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return int32_t(value);
}

void AppendCodePoint(QString& out, char32_t c) {
    // Characters beyond the basic plane become a high and a low unit.
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

bool IsLetter(char32_t c) {
    // Only the five letter categories count; digits, marks and punctuation end a word for title
    // case.
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

// Qt's case maps turn a lone surrogate into U+FFFD; the stray bytes of a non-UTF-8 name
// must survive, so only the runs between them are mapped.
QString MapCase(const QString& text, bool upper) {
    QString out;
    out.reserve(text.size());
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype end) {
        const QString run = text.mid(runStart, end - runStart);
        out += upper ? run.toUpper() : run.toLower();
    };
    // A one-unit step onto a surrogate is a lone one: the run before it is mapped, the unit is
    // copied as it is, and the next run starts after it.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = NextBoundary(text, i);
        if (next - i == 1 && text[i].isSurrogate()) {
            flush(i);
            out += text[i];
            runStart = next;
        }
        i = next;
    }
    // Maps the run after the last lone surrogate, or the whole text when there was none.
    flush(text.size());
    return out;
}

// Longer than this, a name can exist on no Linux file system, so padding further only costs memory.
constexpr int kMaxNameBytes = 255;

} // namespace

BatchRenameRules::NameSplit BatchRenameRules::SplitName(const QString& name) {
    // Only the last dot splits: "a.tar.gz" gives "a.tar" and ".gz", ".bashrc" gives an empty base,
    // and "name." gives base "name" with no extension, so the modes that rebuild base plus
    // extension drop that trailing dot.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return {name, {}};
    if (dot == name.size() - 1) return {name.left(dot), {}};
    return {name.left(dot), name.mid(dot)};
}

bool BatchRenameRules::HasWildcards(const QString& find) {
    // Without "*" or "?" the find text is matched literally.
    return find.contains(u'*') || find.contains(u'?');
}

QString BatchRenameRules::DoFindReplace(const QString& name, const QString& find, const QString& replace, bool caseSensitive) {
    // An empty find text changes nothing.
    if (find.isEmpty()) return name;
    return Replace(Matcher(find, caseSensitive, HasWildcards(find)), name, replace);
}

bool BatchRenameRules::MatchesFind(const QString& name, const QString& find, bool caseSensitive) {
    return AnyMatch(Matcher(find, caseSensitive, HasWildcards(find)), name);
}

QString BatchRenameRules::DoNumber(const QString& base, const QString& extension, int index, const QString& startText,
                                   const QString& digitsText, int position) {
    const int32_t start = ParseInt32(startText).value_or(1);
    // Unparsable input falls back to 1 for the start and 2 for the digits, and the digits are kept
    // within 1 to 255.
    const int32_t digits = std::min(std::max(ParseInt32(digitsText).value_or(2), 1), kMaxNameBytes);
    // 32-bit arithmetic that wraps, as the counter is defined.
    const int32_t value = int32_t(uint32_t(start) + uint32_t(index));
    // Negating through int64 keeps INT32_MIN from overflowing; the sign is the locale's.
    QString number = value < 0 ? QLocale().negativeSign() + QString::number(-int64_t(value)) : QString::number(value);
    // Start "1", digits "3" and index 4 give "005", so "photo.jpg" becomes "005_photo.jpg" as a
    // prefix; any position other than Prefix puts the number after the base.
    if (number.size() < digits) number.prepend(QString(digits - number.size(), u'0'));
    return position == Prefix ? number + u'_' + base + extension : base + u'_' + number + extension;
}

QString BatchRenameRules::DoChangeCase(const QString& base, const QString& extension, int caseChoice) {
    switch (caseChoice) {
    case Upper: return MapCase(base, true) + extension;
    case Lower: return MapCase(base, false) + extension;
    case Title: return ToTitleCase(base) + extension;
    case Sentence: return ToSentenceCase(base) + extension;
    // An unknown case choice leaves the name as it was.
    default: return base + extension;
    }
}

// Each code point is mapped on its own: a letter right after a non-letter is upper-cased and every
// other one lower-cased, so "2ND file" becomes "2Nd File".
QString BatchRenameRules::ToTitleCase(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = NextBoundary(text, i);
        const char32_t c = next - i == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const bool letter = IsLetter(c);
        AppendCodePoint(out, letter && wordStart ? QChar::toUpper(c) : QChar::toLower(c));
        wordStart = !letter;
        i = next;
    }
    return out;
}

QString BatchRenameRules::ToSentenceCase(const QString& text) {
    if (text.isEmpty()) return text;
    // The first character, a whole pair if it is one, is upper-cased and the rest lower-cased; a
    // leading space or digit leaves the rest simply lower-cased.
    const qsizetype first = NextBoundary(text, 0);
    return MapCase(text.left(first), true) + MapCase(text.mid(first), false);
}

QString BatchRenameRules::ComputeOne(const QString& name, int index, const Options& o) {
    // Find and replace works on the whole name, extension included; the other modes keep the
    // extension and change only the base. The index matters only for numbering.
    switch (o.mode) {
    case FindReplace: return DoFindReplace(name, o.find, o.replace, o.caseSensitive);
    case AddText: {
        const NameSplit split = SplitName(name);
        return o.addPosition == Prefix ? o.addText + split.base + split.extension : split.base + o.addText + split.extension;
    }
    case Numbered: {
        const NameSplit split = SplitName(name);
        return DoNumber(split.base, split.extension, index, o.startText, o.digitsText, o.numberPosition);
    }
    case ChangeCase: {
        const NameSplit split = SplitName(name);
        return DoChangeCase(split.base, split.extension, o.caseChoice);
    }
    default: return name;
    }
}

QStringList BatchRenameRules::ComputeAll(const QStringList& names, const Options& o) {
    QStringList out;
    out.reserve(names.size());
    // With a find text every name goes through the same matcher; otherwise each name's list
    // position is its numbering index.
    if (o.mode == FindReplace && !o.find.isEmpty()) {
        // One matcher for the whole batch.
        const Matcher matcher(o.find, o.caseSensitive, HasWildcards(o.find));
        for (const QString& name : names) out << Replace(matcher, name, o.replace);
        return out;
    }
    for (qsizetype i = 0; i < names.size(); ++i) out << ComputeOne(names[i], int(i), o);
    return out;
}

std::vector<int32_t> BatchRenameRules::VisibleIndicesFor(const QStringList& names, const Options& o) {
    std::vector<int32_t> visible;
    visible.reserve(size_t(names.size()));
    const bool filtered = o.mode == FindReplace && !o.find.isEmpty();
    // No find text means no filter, so every row is listed.
    const std::optional<Matcher> matcher = filtered ? std::optional<Matcher>(std::in_place, o.find, o.caseSensitive, HasWildcards(o.find))
                                                    : std::nullopt;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!matcher || AnyMatch(*matcher, names[i])) visible.push_back(int32_t(i));
    return visible;
}

QString BatchRenameRules::DuplicateKey(const QString& name) {
    return platform::ToUpperOrdinal(name);
}

QSet<QString> BatchRenameRules::DuplicateKeys(const QStringList& newNames) {
    QSet<QString> seen, duplicates;
    seen.reserve(newNames.size());
    for (const QString& name : newNames) {
        QString key = DuplicateKey(name);
        // A third or later occurrence is inserted into duplicates again, which leaves the set as
        // it is.
        if (seen.contains(key)) duplicates.insert(std::move(key));
        else seen.insert(std::move(key));
    }
    return duplicates;
}

bool BatchRenameRules::IsUnusableName(const QString& name) {
    // Any of these, including text for which platform::EncodePath gives nothing, counts the name
    // as unusable.
    return name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)) || !platform::EncodePath(name);
}

std::pair<QStringList, std::vector<int32_t>> BatchRenameRules::ComputeNamesAndRows(const QStringList& names, const Options& o) {
    // Outside find and replace with a find text, naming and listing need no shared matching, so
    // they are computed apart.
    if (o.mode != FindReplace || o.find.isEmpty()) return {ComputeAll(names, o), VisibleIndicesFor(names, o)};
    // One matching pass gives both the new name and whether the row is listed.
    std::pair<QStringList, std::vector<int32_t>> out;
    out.first.reserve(names.size());
    const Matcher matcher(o.find, o.caseSensitive, HasWildcards(o.find));
    for (qsizetype i = 0; i < names.size(); ++i) {
        bool matched = false;
        out.first << Replace(matcher, names[i], o.replace, &matched);
        // A row is listed only when its name had at least one match, the same rule
        // VisibleIndicesFor applies.
        if (matched) out.second.push_back(int32_t(i));
    }
    return out;
}

BatchRenameRules::Preview BatchRenameRules::ComputePreview(const QStringList& originals, const Options& options) {
    Preview p;
    std::tie(p.newNames, p.visibleIndices) = ComputeNamesAndRows(originals, options);
    // Duplicates and unusable names are counted over every new name, listed or not, so a hidden
    // row can still block CanApply.
    p.duplicateKeys = DuplicateKeys(p.newNames);
    p.unusableCount = int(std::count_if(p.newNames.begin(), p.newNames.end(), IsUnusableName));
    return p;
}
