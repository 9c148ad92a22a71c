#include "platform/IniText.h"

#include <QString>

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
