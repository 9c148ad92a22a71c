#include "platform/Module.h"

#include "platform/Log.h"

#include <QString>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::mutex g_mutex;
std::string g_folder;
struct Loaded {
    void* handle = nullptr;  // null: the module could not be loaded
    std::map<std::string, void*> symbols;
};
// By module file name. Never closed: the libraries they bring do not expect to be unloaded.
std::map<std::string, Loaded> g_loaded;

// The folders a module may be in: the build puts them in the program's folder, an install
// in its parent (bin/../lib), and tests and benchmarks run one folder below the program's.
std::vector<std::string> ModuleFolders() {
    if (!g_folder.empty()) return {g_folder};
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || size_t(n) >= exe.size()) return {};
    exe.resize(size_t(n));
    const std::string folder = exe.substr(0, exe.rfind('/'));
    return {folder + "/" CORVALUME_MODULE_SUBDIR, folder + "/../" CORVALUME_MODULE_SUBDIR};
}

void* Open(const char* module) {
    QString why = QStringLiteral("not found");
    for (const std::string& folder : ModuleFolders()) {
        const std::string file = folder + "/" + module;
        if (::access(file.c_str(), F_OK) != 0) continue;
        if (void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
        why = QString::fromLocal8Bit(::dlerror());
        break;
    }
    Log(QStringLiteral("The module %1 could not be loaded: %2").arg(QLatin1String(module), why));
    return nullptr;
}

} // namespace

void* ModuleSymbol(const char* module, const char* symbol) {
    std::lock_guard lock(g_mutex);
    auto it = g_loaded.find(module);
    if (it == g_loaded.end()) it = g_loaded.emplace(module, Loaded{Open(module), {}}).first;
    Loaded& loaded = it->second;
    if (!loaded.handle) return nullptr;
    auto found = loaded.symbols.find(symbol);
    if (found == loaded.symbols.end()) {
        found = loaded.symbols.emplace(symbol, ::dlsym(loaded.handle, symbol)).first;
        if (!found->second) Log(QStringLiteral("The module %1 lacks %2").arg(QLatin1String(module), QLatin1String(symbol)));
    }
    return found->second;
}

void SetModuleFolder(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_folder = folder;
    g_loaded.clear();
}

} // namespace platform
