#include "platform/IniText.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool IsHexDigit(char16_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Letters, digits, "_", "-" and "." stand; "/" becomes "\"; every other character is
// "%XX" (or "%UXXXX" past Latin-1).
void AppendKey(QByteArray& out, const QString& key) {
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                   c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 15];
        }
    }
}

// A value's text as the INI reader takes it back: control characters, quotes and
// backslashes escaped, text as UTF-8 (a byte array's bytes past ASCII as "\xHH"), and the
// whole quoted when it holds ";", "," or "=" (else it would read as a list) or starts or
// ends with a space (else the space would be trimmed).
void AppendValue(QByteArray& out, const QString& text, bool latin1Bytes) {
    const qsizetype start = out.size();
    bool quote = false;
    // "\x" and "\0" escapes run on over the hex or octal digits after them.
    bool escapeHexDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == ';' || c == ',' || c == '=') quote = true;
        if (escapeHexDigit && IsHexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case '\0': out += "\\0"; escapeHexDigit = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && latin1Bytes)) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeHexDigit = true;
            } else if (c >= 0x80) {
                // A surrogate pair is one character.
                const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
                out += text.mid(i, pair ? 2 : 1).toUtf8();
                if (pair) ++i;
            } else {
                out += char(c);
            }
        }
    }
    if (quote || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

} // namespace

namespace {

// ---- reading ----

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One logical line from pos: leading space skipped, comment lines (";" first) passed over,
// a quoted part may hold line breaks and ";", a backslash keeps the character after it.
// Sets start, length and the first unquoted "=" (-1 when none); false at the end.
bool NextLine(QByteArrayView data, qsizetype& pos, qsizetype& start, qsizetype& length, qsizetype& equals) {
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    start = pos;
    while (start < size && IsIniSpace(data[start])) ++start;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!inQuotes && equals == -1) equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                // "\" before a line break joins the lines; \r\n and \n\r are one break.
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n'))) ++i;
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
                while (i < size && IsIniSpace(data[i])) ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    pos = i;
    length = i - start;
    return length > 0;
}

int HexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A key as written by AppendKey, read back: "\" is "/", "%XX" and "%UXXXX" are characters.
QString UnescapedKey(QByteArrayView bytes) {
    const QString key = QString::fromUtf8(bytes);
    QString out;
    out.reserve(key.size());
    for (qsizetype i = 0; i < key.size();) {
        const char16_t c = key[i].unicode();
        if (c == '\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != '%' || i == key.size() - 1) {
            out += key[i++];
            continue;
        }
        const bool wide = key[i + 1] == u'U';
        const qsizetype first = i + 1 + (wide ? 1 : 0);
        const int digits = wide ? 4 : 2;
        bool ok = first + digits <= key.size();
        // As QSettings reads them: white space around the digits and a sign pass.
        const ushort value = ok ? QStringView(key).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(char16_t(value));
        i = first + digits;
    }
    return out;
}

void ChopTrailingSpaces(QString& s, qsizetype limit) {
    while (s.size() > limit && (s.back() == u' ' || s.back() == u'\t')) s.chop(1);
}

// A value as written by AppendValue, read back: quotes and escapes undone, an unquoted ","
// separating the items of a list. True when it is a list (then in list, else in text).
bool UnescapedValue(QByteArrayView v, QString& text, QStringList& list) {
    bool isList = false, inQuotes = false, quoted = false;
    // One decoder for the whole value: a sequence cut by an escape or a quote goes on after it.
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    qsizetype i = 0;
    const qsizetype size = v.size();
    auto skipSpaces = [&] {
        while (i < size && (v[i] == ' ' || v[i] == '\t')) ++i;
    };
    skipSpaces();
    qsizetype chopLimit = 0;
    // A value that ends inside an escape keeps its trailing spaces.
    bool endedInEscape = false;
    while (i < size) {
        const char c = v[i];
        if (c == '\\') {
            if (++i >= size) {
                endedInEscape = true;
                break;
            }
            const char e = v[i++];
            static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                                   {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool simple = false;
            for (const auto& [code, value] : kEscapes)
                if (e == code) {
                    text += QChar(value);
                    simple = true;
                    break;
                }
            if (simple) {
                chopLimit = text.size();
                continue;
            }
            if (e == 'x' || (e >= '0' && e <= '7')) {
                // Runs on over every hex (or octal) digit after it.
                const int base = e == 'x' ? 16 : 8;
                unsigned value = e == 'x' ? 0 : unsigned(e - '0');
                if (e == 'x' && i >= size) {
                    endedInEscape = true;
                    break;
                }
                if (e == 'x' && HexValue(char16_t(v[i])) < 0) {
                    chopLimit = text.size();
                    continue;
                }
                while (i < size) {
                    const int d = HexValue(char16_t(v[i]));
                    if (d < 0 || d >= base) break;
                    value = value * unsigned(base) + unsigned(d);
                    ++i;
                }
                text += QChar(char16_t(value));
                if (i >= size) endedInEscape = true;
                chopLimit = text.size();
                continue;
            }
            if ((e == '\n' || e == '\r') && i < size && (v[i] == '\n' || v[i] == '\r') && v[i] != e) ++i;
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!quoted) ChopTrailingSpaces(text, chopLimit);
            isList = true;
            list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
        } else {
            qsizetype j = i + 1;
            while (j < size && v[j] != '\\' && v[j] != '"' && v[j] != ',') ++j;
            text += fromUtf8(v.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted && !endedInEscape) ChopTrailingSpaces(text, chopLimit);
    if (isList) list.append(text);
    return isList;
}

QStringList SpaceSeparatedArgs(const QString& s, qsizetype open) {
    return s.mid(open + 1, s.size() - open - 2).split(u' ');
}

// "@Type(...)" forms as QSettings writes them; "@@" stands for a text starting with "@".
QVariant ValueOf(const QString& s) {
    if (!s.startsWith(u'@')) return s;
    if (s.endsWith(u')')) {
        if (s.startsWith(QLatin1String("@ByteArray("))) return QVariant(QStringView(s).sliced(11, s.size() - 12).toLatin1());
        if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = s.at(1) == u'D';
            QByteArray bytes = QStringView(s).sliced(dateTime ? 10 : 9).chopped(1).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant result;
            stream >> result;
            return result;
        }
        if (s.startsWith(QLatin1String("@Rect("))) {
            const QStringList a = SpaceSeparatedArgs(s, 5);
            if (a.size() == 4) return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        } else if (s.startsWith(QLatin1String("@Size("))) {
            const QStringList a = SpaceSeparatedArgs(s, 5);
            if (a.size() == 2) return QSize(a[0].toInt(), a[1].toInt());
        } else if (s.startsWith(QLatin1String("@Point("))) {
            const QStringList a = SpaceSeparatedArgs(s, 6);
            if (a.size() == 2) return QPoint(a[0].toInt(), a[1].toInt());
        } else if (s == QLatin1String("@Invalid()")) {
            return {};
        }
    }
    if (s.startsWith(QLatin1String("@@"))) return s.mid(1);
    return s;
}

QVariant ListValueOf(QStringList items) {
    for (const QString& item : items)
        if (item.startsWith(u'@') && !item.startsWith(QLatin1String("@@"))) {
            QVariantList typed;
            for (const QString& each : items) typed.append(ValueOf(each));
            return typed;
        }
    for (QString& item : items)
        if (item.startsWith(QLatin1String("@@"))) item.remove(0, 1);
    return items;
}

} // namespace

QVariantMap ParseIniText(const QByteArray& text) {
    QVariantMap values;
    QByteArrayView data(text);
    if (data.startsWith("\xef\xbb\xbf")) data = data.sliced(3);
    QString section;
    qsizetype pos = 0, start = 0, length = 0, equals = -1;
    while (NextLine(data, pos, start, length, equals)) {
        const QByteArrayView line = data.sliced(start, length);
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            const QByteArray name = line.sliced(1, (close < 0 ? line.size() : close) - 1).toByteArray().trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0) section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0) section = QString::fromLatin1(name.mid(1)) + u'/';
            else section = UnescapedKey(name) + u'/';
            continue;
        }
        if (equals < 0) continue;
        QString value;
        QStringList list;
        const bool isList = UnescapedValue(line.sliced(equals - start + 1), value, list);
        values.insert(section + UnescapedKey(line.first(equals - start).trimmed()), isList ? ListValueOf(list) : ValueOf(value));
    }
    return values;
}

QByteArray IniText(const QVariantMap& values) {
    if (values.isEmpty()) return {};
    QByteArray out = "[General]\n";
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        AppendKey(out, it.key());
        out += '=';
        if (it.value().typeId() == QMetaType::QByteArray) {
            const QByteArray bytes = it.value().toByteArray();
            AppendValue(out, QStringLiteral("@ByteArray(") + QString::fromLatin1(bytes) + u')', true);
        } else {
            QString text = it.value().toString();
            // A leading "@" marks a typed value; a doubled one reads back as the plain text.
            if (text.startsWith(u'@')) text.prepend(u'@');
            AppendValue(out, text, false);
        }
        out += '\n';
    }
    return out;
}

} // namespace platform
