#pragma once
// Frames on the test screen: its free area, a frame as text for failure messages, and the main
// window's frame stored where a person left it, read at the next launch.
#include "platform/UserDefaults.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <string>

namespace screenframes {

inline QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

inline std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

inline void StoreMainFrame(const QRect& frame) {
    QWidget old;
    old.setGeometry(frame);
    platform::UserDefaults::Standard().SetBytes(QStringLiteral("MainWindow"), old.saveGeometry());
}

} // namespace screenframes
