// Back and forward through a pane's history, the history menus and the path bar: per
// pane back, forward, "Browse…" and the breadcrumbs of its folder.
#include <QFileDialog>
#include <QFontMetricsF>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

#include "UI/FileFinderView/Breadcrumbs.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/LayoutFrames.h"
#include "UI/FileFinderView/NavHistoryButton.h"
#include "UI/FileFinderView/SystemColors.h"
#include "platform/Geometry.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/ShownText.h"
#include "platform/Volumes.h"
#include "platform/SymbolImage.h"

namespace {
// Qt style-sheet colour text; alphaF gives the 0 to 1 alpha that rgba() expects, e.g.
// rgba(0,122,255,1).
QString ColorCss(const QColor& c) { return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF()); }
} // namespace

void FileFinderView::NavBack(bool right) {
    Pane& pane = PaneFor(right);
    // Already at the oldest entry: nothing to do.
    if (pane.HistoryIndex <= 0) return;
    --pane.HistoryIndex;
    // The index moves before the load, so the loaded folder and the pane's position in its history
    // agree.
    LoadFolder(right, pane.History[pane.HistoryIndex], false);
}

void FileFinderView::NavForward(bool right) {
    Pane& pane = PaneFor(right);
    // On an empty history, size() - 1 is -1, so this returns as well.
    if (pane.HistoryIndex >= pane.History.size() - 1) return;
    ++pane.HistoryIndex;
    LoadFolder(right, pane.History[pane.HistoryIndex], false);
}

QMenu* FileFinderView::BuildNavHistoryMenu(const QStringList& history, int index, bool backwards, bool right) {
    // The helper picks which history indices the menu lists; with none there is no menu, and the
    // caller gets null.
    const QList<int> entries = finder::HistoryMenuEntries(int(history.size()), index, backwards);
    if (entries.isEmpty()) return nullptr;
    // Parented to the view, so it lives no longer than the view does.
    auto* menu = new QMenu(this);
    const QString home = platform::HomeFolder();
    for (const int k : entries) {
        const QString path = history[k];
        QAction* item = menu->addAction(platform::MenuText(finder::AbbreviateHomePrefix(path, home)));
        // Captures the index and the path it showed, not the list, so the handler can check them
        // against the pane's live history.
        connect(item, &QAction::triggered, this, [this, right, k, path] {
            Pane& pane = PaneFor(right);
            // The history may have changed while the menu was open.
            if (k >= pane.History.size() || pane.History[k] != path) return;
            // A jump sets the index directly, so the entries on both sides of it stay in the
            // history.
            pane.HistoryIndex = k;
            LoadFolder(right, path, false);
        });
    }
    return menu;
}

void FileFinderView::UpdatePathBar() {
    // A view without a path bar has no breadcrumbs to build.
    if (!PathBar) return;
    // Retired later: a click handler of one of these buttons may be what rebuilds the bar.
    for (const QPointer<QWidget>& item : pathBarItems_) {
        if (!item) continue;
        item->hide();
        // Hidden at once so the old crumbs vanish now; deletion waits for the event loop, after
        // any running click handler returns.
        item->deleteLater();
    }
    pathBarItems_.clear();
    // Before the first layout pass the bar has no width of its own yet; that pass builds it.
    if (!laidOutSize_.isValid()) return;
    // The bar's width in pixels; under 1 nothing can be placed.
    const double B = PathBar->width();
    if (B < 1) return;
    if (!DualPane) {
        BuildPaneBreadcrumbs(left_.Folder, 0, B, false);
        return;
    }
    // Left pane's crumbs get width L; the right pane's start one pixel further: with B 800 and L
    // 400 they run from 401 over 399 pixels.
    const double L = LeftPaneWidth(float(B));
    BuildPaneBreadcrumbs(left_.Folder, 0, L, false);
    BuildPaneBreadcrumbs(right_.Folder, L + 1, B - L - 1, true);
}

// A disabled, borderless tool button used as plain text for ellipsis and separator crumbs,
// coloured like disabled window text. Each one is recorded so the next UpdatePathBar retires it.
QToolButton* FileFinderView::MakeSegLabel(const QString& text, double x, double y, double w) {
    auto* label = new QToolButton(PathBar);
    label->setText(text);
    label->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    label->setEnabled(false);
    label->setAutoRaise(true);
    label->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; color: %1; }")
                             .arg(ColorCss(palette().color(QPalette::Disabled, QPalette::WindowText))));
    label->setGeometry(platform::ToQtRect({x, y, w, finder::kCrumbHeight}, finder::kPathBarHeight));
    label->show();
    pathBarItems_.emplace_back(label);
    return label;
}

void FileFinderView::BuildPaneBreadcrumbs(const QString& folder, double x0, double w, bool right) {
    using namespace finder;
    const Pane& pane = PaneFor(right);
    // A copy: menus built later list this snapshot, and their handlers check it against the live
    // history before acting.
    const QStringList history = pane.History;
    const int i = pane.HistoryIndex;
    const int count = int(history.size());
    // Every placed widget is recorded so the next rebuild hides and deletes it.
    auto place = [&](QWidget* widget, double x, double width) {
        widget->setGeometry(platform::ToQtRect({x, kCrumbY, width, kCrumbHeight}, kPathBarHeight));
        widget->show();
        pathBarItems_.emplace_back(widget);
    };

    auto makeNav = [&](const char* symbol, const char* tooltip, bool enabled, bool backwards) {
        auto* b = new NavHistoryButton(PathBar);
        b->setIcon(platform::SymbolImage(QString::fromLatin1(symbol)));
        b->setToolTip(QString::fromLatin1(tooltip));
        b->setEnabled(enabled);
        b->setFocusPolicy(Qt::NoFocus);
        // A click steps one entry back or forward; only enabled buttons get a menu provider.
        b->ClickAction = [this, right, backwards] { backwards ? NavBack(right) : NavForward(right); };
        if (enabled) b->MenuProvider = [this, history, i, backwards, right] { return BuildNavHistoryMenu(history, i, backwards, right); };
        return b;
    };
    // Back is enabled past the first entry, Forward before the last; with an empty history, 0 < -1
    // is false, so Forward is disabled.
    place(makeNav("chevron.left", "Back", i > 0, true), x0 + kBackButtonX, kNavButtonWidth);
    place(makeNav("chevron.right", "Forward", i < count - 1, false), x0 + kForwardButtonX, kNavButtonWidth);

    auto* browse = new QToolButton(PathBar);
    browse->setText(QStringLiteral("Browse…"));
    browse->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    browse->setFocusPolicy(Qt::NoFocus);
    // The pane becomes active first, so ChooseFolder starts the dialog from this pane's folder.
    connect(browse, &QToolButton::clicked, this, [this, right] {
        ActivatePaneFromPathBar(right);
        ChooseFolder();
    });
    place(browse, x0 + kBrowseButtonX, kBrowseButtonWidth);

    // With no folder, the pane shows only its three buttons.
    if (folder.isEmpty()) return;
    // The segments are drawn without border or padding: a title takes its advance, rounded up.
    const QFontMetricsF regular(platform::SystemFont(platform::kSmallSystemFontPx));
    const QFontMetricsF bold(platform::SystemFont(platform::kSmallSystemFontPx, true));
    // The last crumb is measured in bold, matching the font it is given below; the width is
    // rounded up so its text is never clipped.
    const auto needed = [&](const QString& title, bool last) {
        return std::ceil((last ? bold : regular).horizontalAdvance(platform::OneLine(title)));
    };
    // FitBreadcrumbs lays the segments of the folder out within x0 to x0 + w, measuring each title
    // with needed; crumbs that do not fit may be replaced by an ellipsis crumb.
    const QList<Crumb> crumbs = FitBreadcrumbs(GetPathSegments(folder, platform::HomeFolder()), x0, w, needed);
    for (const Crumb& crumb : crumbs) {
        // Ellipsis and separator crumbs are inert labels with no handler.
        if (crumb.kind == Crumb::Ellipsis || crumb.kind == Crumb::Separator) {
            MakeSegLabel(crumb.title, crumb.x, kCrumbY, crumb.width);
            continue;
        }
        auto* segment = new QPushButton(PathBar);
        segment->setText(platform::MenuText(crumb.title));
        segment->setToolTip(platform::ToolTipText(crumb.path));
        segment->setFlat(true);
        segment->setFocusPolicy(Qt::NoFocus);
        // The last crumb is the shown folder: bold and disabled, with an explicit active-text
        // colour so being disabled does not grey it.
        if (crumb.kind == Crumb::Last) {
            segment->setFont(platform::SystemFont(platform::kSmallSystemFontPx, true));
            segment->setEnabled(false);
            segment->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; text-align: left; color: %1; }")
                                       .arg(ColorCss(palette().color(QPalette::Active, QPalette::WindowText))));
        } else {
            segment->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
            // Every other crumb is drawn in system blue and navigates to its own path when
            // clicked.
            segment->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; color: %1; }").arg(ColorCss(kSystemBlue)));
            const QString path = crumb.path;
            connect(segment, &QPushButton::clicked, this, [this, right, path] {
                ActivatePaneFromPathBar(right);
                NavigateToFolder(path);
            });
        }
        place(segment, crumb.x, crumb.width);
    }
}

void FileFinderView::ActivatePaneFromPathBar(bool right) {
    // The active pane's list has the keys, so a file command acts on the rows it shows.
    if (window()) PaneFor(right).Outline->setFocus(Qt::OtherFocusReason);
    // Already the active pane: focus was the only change needed.
    if (RightPaneActive == right) return;
    RightPaneActive = right;
    // The shared controls, the accent bar and the status line follow the active pane.
    if (DualPane) SyncFilterUIToPane(right);
}

void FileFinderView::ChooseFolder() {
    QFileDialog chooser(window(), QStringLiteral("Choose Folder"));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    chooser.setOption(QFileDialog::DontUseNativeDialog, true);
    const QString start = ActiveFolder();
    // The dialog starts at the active folder only if that still is a directory; otherwise it keeps
    // its own default.
    if (!start.isEmpty() && platform::IsDirectory(start)) chooser.setDirectory(start);
    if (platform::RunModal(chooser) != platform::kModalAccept) return;
    const QStringList chosen = chooser.selectedFiles();
    // A cancelled dialog or an empty selection leaves the pane where it is.
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    NavigateToFolder(chosen.first());
}
