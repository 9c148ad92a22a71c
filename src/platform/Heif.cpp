/*
 * Loads libheif by dlopen the first time it is asked for, and fills a table of its functions by
 * dlsym. The function-local static in Heif makes the load happen once, even when several threads
 * ask at the same time. Any failure yields a reason that is logged and handed back.
 */
#include "platform/Heif.h"

#include "platform/Log.h"

#include <QStringList>
#include <dlfcn.h>

namespace platform {

namespace {

// The library's name as the loader knows it (its soname), as linking against it would record.
constexpr const char* kLibrary = "libheif.so.1";

struct Loaded {
    HeifLibrary library;
    QString why;  // empty once loaded
};

Loaded Load() {
    Loaded loaded;
    const QString need = QStringLiteral("HEIC and AVIF pictures need %1, which could not be loaded: ").arg(QLatin1String(kLibrary));
    void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        loaded.why = need + QString::fromLocal8Bit(::dlerror());
        Log(loaded.why);
        return loaded;
    }
    QStringList missing;
#define CORVALUME_HEIF_RESOLVE(name)                                                                         \
    loaded.library.name = reinterpret_cast<decltype(loaded.library.name)>(::dlsym(handle, "heif_" #name)); \
    if (!loaded.library.name) missing << QStringLiteral("heif_" #name);
    // Each listed function is looked up as heif_ plus its member name. Every missing one is
    // collected rather than stopping at the first, so the reason names them all.
    CORVALUME_HEIF_FUNCTIONS(CORVALUME_HEIF_RESOLVE)
#undef CORVALUME_HEIF_RESOLVE
    if (!missing.isEmpty()) {
        loaded.why = need + QStringLiteral("it lacks ") + missing.join(QStringLiteral(", "));
        Log(loaded.why);
    }
    return loaded;
}

} // namespace

const HeifLibrary* Heif(QString* why) {
    static const Loaded loaded = Load();
    // Success is judged by an empty reason, so a library that lacks any function gives null.
    if (loaded.why.isEmpty()) return &loaded.library;
    if (why) *why = loaded.why;
    return nullptr;
}

} // namespace platform
