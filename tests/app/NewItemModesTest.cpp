// New Folder, New File and Compress give what they make the permission bits every program's
// new items get: 0777 and 0666 less the umask the person runs with. Under 022 alone a fixed
// 0755 or 0644 would look right; 002 (a shared group) and 077 tell them apart.
#include <QLineEdit>
#include <QMenu>
#include <sys/stat.h>

#include "LaunchedApp.h"
#include "platform/Modal.h"
#include "platform/Path.h"

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

unsigned Mode(const QString& path) {
    struct stat st {};
    return ::lstat(platform::EncodePath(path)->c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct ScopedUmask {
    mode_t old;
    explicit ScopedUmask(mode_t mask) : old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old); }
};

// Types name into the prompt's field and presses its first button.
struct NameAnswer {
    QString name;
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        if (auto* edit = qobject_cast<QLineEdit*>(static_cast<platform::ModalAlert&>(d).AccessoryView())) edit->setText(name);
        return platform::kFirstButtonReturn;
    }};
};

} // namespace

TEST(NewItemModes, FolderFileAndArchiveFollowTheUmask) {
    struct Case {
        mode_t umask;
        unsigned folder, file;
    };
    for (const Case& c : {Case{022, 0755, 0644}, Case{002, 0775, 0664}, Case{077, 0700, 0600}}) {
        SCOPED_TRACE(QStringLiteral("umask %1").arg(c.umask, 3, 8, QLatin1Char('0')).toStdString());
        TempDir dir;
        dir.WriteFile("f/notes.txt", "words");
        Launched l(dir("f"));
        const ScopedUmask mask(c.umask);
        {
            NameAnswer answer{QStringLiteral("Made")};
            l.Press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(WaitFor([&] { return l.Rows().contains("Made"); }));
        }
        {
            NameAnswer answer{QStringLiteral("made.txt")};
            l.Press(Qt::Key_N, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor([&] { return l.Rows().contains("made.txt"); }));
        }
        launched::ClickRow(l.View().LeftOutline(), "notes.txt");
        l.Press(Qt::Key_Return, Qt::ControlModifier);
        QMenu* menu = l.View().LeftOutline()->RetainedMenu();
        ASSERT_TRUE(menu && WaitFor([&] { return menu->isVisible(); }));
        QAction* compress = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Compress Item") compress = a;
        ASSERT_TRUE(compress);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(compress).center());
        ASSERT_TRUE(WaitFor([&] { return l.Rows().contains("notes.zip"); }));
        testsupport::Settle();

        EXPECT_EQ(Mode(dir("f/Made")), c.folder);
        EXPECT_EQ(Mode(dir("f/made.txt")), c.file);
        EXPECT_EQ(Mode(dir("f/notes.zip")), c.file);
    }
}
