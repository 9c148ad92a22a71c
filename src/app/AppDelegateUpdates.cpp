// The application delegate's side of the update check: new-version banners along the
// bottom of the main window, with the browser view kept above them.
#include "app/AppDelegate.h"

#include "UI/FileFinderView/FileFinderView.h"
#include "UI/NewVersionBannerView.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"

#include <QEvent>
#include <QLayout>
#include <cmath>

namespace {

// Keeps banners at the bottom edge and as wide as the window, as it resizes.
class BannerDock : public QObject {
public:
    static constexpr const char* kName = "NewVersionBannerDock";
    explicit BannerDock(QWidget* window) : QObject(window) {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* window = static_cast<QWidget*>(watched);
            for (auto* banner : window->findChildren<NewVersionBannerView*>(Qt::FindDirectChildrenOnly))
                banner->setGeometry(0, window->height() - banner->height(), window->width(), banner->height());
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void AppDelegate::SetupNewVersionBanner() {
    // The service calls this on its own thread: only post to the main thread from here.
    Updater.NewVersionAvailable.Add([self = QPointer<AppDelegate>(this)] {
        platform::PostToMain([self] {
            if (self) self->ShowNewVersionBanner();
        });
    });
}

void AppDelegate::PlaceBrowserViewAboveBanner(int bannerHeight) {
    // The view fills the window's layout; the bottom margin is the banner's strip.
    if (MainWindow && MainWindow->layout()) MainWindow->layout()->setContentsMargins(0, 0, 0, bannerHeight);
}

void AppDelegate::ShowNewVersionBanner() {
    QWidget* window = MainWindow.data();
    if (!window) return;
    if (!window->findChild<QObject*>(QString::fromLatin1(BannerDock::kName), Qt::FindDirectChildrenOnly)) new BannerDock(window);
    const QRect area = ContentAreaFrame();
    const int h = NewVersionBannerView::kMinHeight;
    // The content area starts below the menu bar.
    auto* banner = new NewVersionBannerView(
        platform::ToQtRect({0, 0, double(area.width()), double(h)}, area.height()).translated(area.topLeft()), window);
    PlaceBrowserViewAboveBanner(h);
    QPointer<NewVersionBannerView> guard(banner);
    banner->HeightChanged = [this, guard](float height) {
        if (!guard) return;
        const QRect a = ContentAreaFrame();
        const int bh = int(std::ceil(height));
        guard->setGeometry(platform::ToQtRect({0, 0, double(a.width()), double(bh)}, a.height()).translated(a.topLeft()));
        PlaceBrowserViewAboveBanner(bh);
    };
    banner->Dismissed = [this, guard] {
        if (!guard) return;
        // Out of the window at once; deleted once the click that got here has returned.
        guard->hide();
        guard->setParent(nullptr);
        guard->deleteLater();
        // A banner still shown keeps its strip, so it never covers the browser view.
        int remaining = 0;
        if (MainWindow)
            for (auto* other : MainWindow->findChildren<NewVersionBannerView*>(Qt::FindDirectChildrenOnly))
                if (other->isVisible()) remaining = other->height();
        PlaceBrowserViewAboveBanner(remaining);
    };
    banner->show();
    banner->raise();
}
