#pragma once
// The Bookmarks menu's delegate: every time the menu opens it retitles the first item for
// the active folder and lists the bookmarked folders again below it.
#include "app/AppDelegate.h"

#include <QList>
#include <QObject>

class AppDelegate::BookmarksMenuDelegate : public QObject {
    Q_OBJECT
public:
    explicit BookmarksMenuDelegate(AppDelegate* owner) : QObject(owner), Owner(owner) {}
    AppDelegate* const Owner;
    // The separator and bookmark items added at the last opening.
    QList<QAction*> AddedItems;
    void MenuWillOpen(QMenu* menu);
};
