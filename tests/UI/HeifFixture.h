#pragma once
// What the HEIC tests share: a photo in a folder, and Quick Look opened on it with the
// Space key as a person does.
#include <QTest>
#include <dlfcn.h>

#include "FileFinderView/PaneFixture.h"
#include "UI/QuickLookPanel.h"

namespace heiftest {

inline bool HeifLoaded() {
    void* handle = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// Writes the picture as "photo.heic" into folder (an AVIF where this libheif encodes no HEVC);
// the name written, or empty when libheif here encodes neither.
inline QString WritePhoto(const testsupport::TempDir& dir, const QString& folder, const QImage& picture) {
    dir.MakeDir(folder);
    for (const bool avif : {false, true}) {
        const QString name = avif ? QStringLiteral("photo.avif") : QStringLiteral("photo.heic");
        if (testsupport::WriteHeif(dir(folder + u'/' + name), picture, avif)) return name;
    }
    return {};
}

// Selects the row named name, presses Space and waits until Quick Look shows something.
inline QuickLookPanel* LookAt(panetest::ShownView& v, const QString& name) {
    int row = -1;
    for (int r = 0; r < v.Outline()->NumberOfRows(); ++r)
        if (v.RowName(r) == name) row = r;
    EXPECT_GE(row, 0) << name.toStdString();
    if (row < 0) return nullptr;
    v.Outline()->SelectRows({row});
    v.Outline()->setFocus();
    QTest::keyClick(v.Outline(), Qt::Key_Space);
    auto* panel = static_cast<QuickLookPanel*>(v.view.QuickLookPanelWindow.data());
    EXPECT_NE(panel, nullptr);
    if (!panel || !testsupport::WaitFor([&] { return panel->Kind() != QuickLookPanel::ContentKind::None; })) return nullptr;
    return panel;
}

} // namespace heiftest
