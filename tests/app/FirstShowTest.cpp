// The first window as the application launches it: what it shows is built once, at the size
// it is shown at, not again for each pass that would give the same result.
#include "LaunchedApp.h"

#include <QChildEvent>
#include <QPushButton>
#include <QToolButton>
#include <map>

using testsupport::TempDir;
using namespace launched;

namespace {

// Counts, from before the launch, the widgets each object is given as children.
class ChildCounter : public QObject {
public:
    ChildCounter() { qApp->installEventFilter(this); }
    ~ChildCounter() override { qApp->removeEventFilter(this); }
    int Added(const QObject* parent) const {
        const auto it = added_.find(parent);
        return it == added_.end() ? 0 : it->second;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) ++added_[watched];
        return false;
    }

private:
    std::map<const QObject*, int> added_;
};

QStringList Titles(const QWidget* bar) {
    QStringList titles;
    for (const QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && w->isVisible()) titles << b->text();
    return titles;
}

} // namespace

// The path bar of a launch is built once, in one pane and in two: every control ever put in
// it is one it still shows.
TEST(FirstShow, PathBarIsBuiltOnce) {
    for (const bool dual : {false, true}) {
        SCOPED_TRACE(dual ? "dual pane" : "single pane");
        TempDir dir;
        dir.WriteFile("start/a.txt");
        Settings::SetDualPane(dual);
        Settings::SetRightFolder(dir("start"));
        ChildCounter counter;
        Launched l(dir("start"));
        testsupport::Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget* bar = l.View().PathBar;
        const QStringList titles = Titles(bar);
        // Back, forward, "Browse…" and the folder's crumbs, once or twice.
        EXPECT_EQ(titles.count(QStringLiteral("Browse…")), dual ? 2 : 1);
        EXPECT_EQ(titles.count(QStringLiteral("start")), dual ? 2 : 1);
        EXPECT_EQ(counter.Added(bar), bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size()) << titles.join(u'|').toStdString();
    }
}
