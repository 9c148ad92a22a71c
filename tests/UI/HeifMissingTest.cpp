// Where libheif cannot be loaded (here: an empty file put over it in a private mount
// namespace), a HEIC photo is shown as its icon and converting it fails with the reason,
// instead of the program crashing or failing without a word.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/mount.h>

#include "HeifFixture.h"
#include "platform/Modal.h"
#include "platform/Path.h"

using panetest::ShownView;
using testsupport::TempDir;

namespace {

// Built at static initialization, before any test body, so InPrivateMountNamespace can be checked
// at the top of the test.
const testsupport::RequestPrivateMountNamespace kMounts;

// The file the loader opens for libheif.so.1, from its cache.
std::string HeifLibraryFile() {
    // Keeps the last ldconfig -p line naming libheif.so.1 for x86-64 with a "=> " path; empty when
    // ldconfig cannot run or lists none.
    std::string found;
    if (FILE* list = ::popen("ldconfig -p", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, list)) {
            const std::string l(line);
            const size_t arrow = l.find("=> ");
            // From "libheif.so.1 (libc6,x86-64) => /p/libheif.so.1\n" this takes
            // "/p/libheif.so.1", from after "=> " up to the newline.
            if (l.find("libheif.so.1 ") != std::string::npos && l.find("x86-64") != std::string::npos && arrow != std::string::npos)
                found = l.substr(arrow + 3, l.find_last_not_of("\n") - arrow - 2);
        }
        ::pclose(list);
    }
    // Resolves symlinks so the mount covers the file itself; null on failure leaves the result
    // empty.
    char* real = found.empty() ? nullptr : ::realpath(found.c_str(), nullptr);
    found = real ? real : "";
    std::free(real);
    return found;
}

} // namespace

TEST(HeifMissing, ThePhotoShowsAsItsIconAndConvertingItSaysWhy) {
    if (!testsupport::InPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace (unshare -m was not permitted)";
    TempDir dir;
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const QString photo = heiftest::WritePhoto(dir, QStringLiteral("f"), picture);
    if (photo.isEmpty()) GTEST_SKIP() << "libheif has no HEVC or AV1 encoder here";
    const std::string library = HeifLibraryFile();
    ASSERT_FALSE(library.empty()) << "libheif.so.1 is not in the loader's cache";
    const QString empty = dir.WriteFile(QStringLiteral("empty.so"));
    // Bind-mounts the empty file over the library, so a new dlopen of it fails.
    ASSERT_EQ(::mount(platform::EncodePath(empty)->c_str(), library.c_str(), nullptr, MS_BIND, nullptr), 0) << library;
    // Undoes the mount on every exit, failed ASSERTs included.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{library};

    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    // An already mapped libheif would be reused without reading the empty file.
    ASSERT_FALSE(heiftest::HeifLoaded());
    QuickLookPanel* panel = heiftest::LookAt(v, photo);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->Kind(), QuickLookPanel::ContentKind::Icon);
    v.view.MenuQuickLook();

    QStringList alerts;
    // Records each alert as "message|informative" and answers it, so nothing waits for a click.
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        alerts << alert.MessageText() + u'|' + alert.InformativeText();
        return platform::kFirstButtonReturn;
    });
    v.view.MenuConvertSelectionToJpg();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !alerts.isEmpty(); }));
    ASSERT_EQ(alerts.size(), 1);
    // Only a prefix is compared: the loader's own reason follows it.
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Conversion Failed|Could not convert:\n") + photo +
                                     QStringLiteral(": HEIC and AVIF pictures need libheif.so.1, which could not be loaded: ")))
        << alerts[0].toStdString();
    testsupport::Settle();
    // The failed conversion leaves no file beside the photo.
    EXPECT_EQ(testsupport::SortedEntryNames(dir("f")), QStringList({photo}));
}
