#pragma once
// The Quick Look panel's data: after every opening or step it holds the one file shown.
#include <QStringList>

#include "UI/FileFinderView/FileFinderView.h"

class FileFinderView::QuickLookSource {
public:
    QStringList Items;
    int NumberOfPreviewItemsInPreviewPanel() const { return int(Items.size()); }
    QString PreviewItemAtIndex(int index) const { return Items.value(index); }
};
