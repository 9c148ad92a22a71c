// Preloaded into the program by bench/startup.sh (LD_PRELOAD): ends the process as soon as
// its window has painted the start folder's rows, so the process's lifetime as hyperfine
// times it is the time from exec to a window showing the folder. It holds no code of the
// program, so it times any build of it, an older one included.
// CORVALUME_PROBE_ROWS: the rows the file list must hold (the folder's entries and the
// parent row) before its paint counts. CORVALUME_PROBE_T0 (CLOCK_MONOTONIC nanoseconds
// taken just before exec): the probe also prints when each stage was reached.
// CORVALUME_PROBE_MAPS: a file the probe copies /proc/self/maps to when the rows are
// painted, so a test sees what the start had loaded by then.
#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

void Stage(const char* what) {
    static const char* t0 = std::getenv("CORVALUME_PROBE_T0");
    if (!t0) return;
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const double ms = (double(now.tv_sec) * 1e9 + double(now.tv_nsec) - std::atof(t0)) / 1e6;
    std::fprintf(stderr, "%8.1f ms  %s\n", ms, what);
}

// Runs once every library the program links is loaded and initialised, before its main.
__attribute__((constructor)) void LibrariesLoaded() { Stage("libraries loaded and initialised"); }

void CopyMaps(const char* to) {
    std::FILE* in = std::fopen("/proc/self/maps", "r");
    std::FILE* out = std::fopen(to, "w");
    char buf[65536];
    size_t n;
    while (in && out && (n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
    if (in) std::fclose(in);
    if (out) std::fclose(out);
}

class FirstRowsPaint : public QObject {
public:
    explicit FirstRowsPaint(int rows) : rows_(rows) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || event->type() != QEvent::Paint) return false;
        if (!windowPainted_ && qobject_cast<QWidget*>(watched) && static_cast<QWidget*>(watched)->isWindow()) {
            windowPainted_ = true;
            Stage("first window painted");
        }
        auto* viewport = qobject_cast<QWidget*>(watched);
        auto* view = viewport ? qobject_cast<QTreeView*>(viewport->parentWidget()) : nullptr;
        if (!view || view->viewport() != viewport || !view->model() || view->model()->rowCount() < rows_) return false;
        done_ = true;
        Stage("file list painted with the rows");
        // What is loaded by now, before anything queued behind this paint runs.
        if (const char* to = std::getenv("CORVALUME_PROBE_MAPS")) CopyMaps(to);
        // After this paint the window's backing store is flushed; the timer runs once that is done.
        QTimer::singleShot(0, [] {
            std::fflush(nullptr);
            ::_exit(0);
        });
        return false;
    }
private:
    int rows_;
    bool done_ = false;
    bool windowPainted_ = false;
};

} // namespace

int QApplication::exec() {
    Stage("event loop entered");
    const char* rows = std::getenv("CORVALUME_PROBE_ROWS");
    qApp->installEventFilter(new FirstRowsPaint(rows ? std::atoi(rows) : 2));
    using Exec = int (*)();
    static const auto real = reinterpret_cast<Exec>(::dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
    if (!real) {
        std::fprintf(stderr, "first-paint probe: QApplication::exec not found\n");
        ::_exit(3);
    }
    return real();
}
