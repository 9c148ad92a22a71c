#pragma once
// Names that are ordinary on Linux but unusual: markup, an <img> tag that would read a file,
// ampersands, a name too long for any line, a line feed and a tab. Each surface that shows a
// name is driven with every one of them.
#include "TestSupport.h"

#include <QString>
#include <vector>

namespace hostile {

struct Name {
    const char* what;
    QString name;
};

// 240 bytes, no space to break at.
inline QString LongName() { return QStringLiteral("long") + QString(232, u'n') + QStringLiteral(".txt"); }

// The <img> tag points at picture (slashes percent-encoded, as a file name must have them):
// read as markup, the tag makes Qt open that file.
inline std::vector<Name> Names(const QString& picture) {
    QString encoded = picture;
    encoded.replace(u'/', QStringLiteral("%2F"));
    return {
        {"markup", QStringLiteral("<b>bold.txt")},
        {"img tag", QStringLiteral("<img src=file:") + encoded + u'>'},
        {"ampersand", QStringLiteral("R&D")},
        {"spaced ampersand", QStringLiteral("Tom & Jerry")},
        {"long", LongName()},
        {"line feed", QStringLiteral("line\nfeed in a name.txt")},
        {"tab", QStringLiteral("tab\tin a name.txt")},
    };
}

// The tree every test reads: names/<name>/sub (folders) and files/<name> (files whose
// content is no text, so previews show the name), the picture beside them.
struct Tree {
    testsupport::TempDir dir;
    QString picture = dir.WriteFile(QStringLiteral("pic.png"), testsupport::PngBytes(4, 4));
    std::vector<Name> names = Names(picture);
    Tree() {
        for (const Name& n : names) {
            dir.MakeDir(QStringLiteral("names/") + n.name + QStringLiteral("/sub"));
            dir.WriteFile(QStringLiteral("files/") + n.name, QByteArray("\x00\xff\xfe binary", 10));
        }
    }
};

} // namespace hostile
