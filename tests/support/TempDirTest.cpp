// The fixtures' own cleanup: a temporary tree goes whole, and what cannot be removed (a file
// system a test left mounted inside, a read-only one) is given up on and named, so the
// cleanup ends instead of trying the same entry again for ever.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Path.h"

#include <memory>
#include <sys/mount.h>

using testsupport::TempDir;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {
std::string B(const QString& p) { return *platform::EncodePath(p); }
} // namespace

TEST(TempDir, WhatCannotBeRemovedIsNamedAndEverythingElseGoes) {
    auto dir = std::make_unique<TempDir>();
    const QString root = dir->Path();
    QString why;
    const QString busy = dir->MakeDir("m/vol");
    if (!testsupport::MountTmpfs(busy, 1 << 20, &why)) GTEST_SKIP() << why.toStdString();
    dir->WriteFile("m/vol/inside.txt", "x");
    dir->WriteFile("m/vol/sub/deeper.txt", "x");
    dir->WriteFile("m/beside.txt", "x");
    const QString ro = dir->MakeDir("r/ro");
    ASSERT_TRUE(testsupport::MountTmpfs(ro, 1 << 20, &why)) << why.toStdString();
    const QString kept = dir->WriteFile("r/ro/kept.txt", "x");
    ASSERT_EQ(::mount(nullptr, B(ro).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    dir->WriteFile("a/before.txt", "x");
    dir->WriteFile("z/after.txt", "x");
    dir->WriteFile("u/locked/hidden.txt", "x");
    ASSERT_TRUE(testsupport::Chmod(dir->Path() + "/u/locked", 0));

    QStringList left = testsupport::RemoveTree(root);
    left.sort();
    EXPECT_EQ(left, QStringList({busy + ": " + platform::ErrorText(EBUSY), kept + ": " + platform::ErrorText(EROFS)}));
    EXPECT_EQ(testsupport::SortedEntryNames(root), QStringList({"m", "r"}));
    EXPECT_EQ(testsupport::SortedEntryNames(root + "/m"), QStringList({"vol"}));
    EXPECT_TRUE(testsupport::SortedEntryNames(busy).isEmpty());
    EXPECT_EQ(testsupport::SortedEntryNames(ro), QStringList({"kept.txt"}));

    // The fixture's own cleanup says the same and ends.
    testing::internal::CaptureStderr();
    dir.reset();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("TempDir: left behind: " + B(busy) + ": " + B(platform::ErrorText(EBUSY)) + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("TempDir: left behind: " + B(kept) + ": " + B(platform::ErrorText(EROFS)) + "\n"), std::string::npos) << said;

    // Unmounted, the rest goes.
    ASSERT_EQ(::umount2(B(busy).c_str(), MNT_DETACH), 0);
    ASSERT_EQ(::umount2(B(ro).c_str(), MNT_DETACH), 0);
    EXPECT_TRUE(testsupport::RemoveTree(root).isEmpty());
    EXPECT_FALSE(platform::Exists(root));
}
