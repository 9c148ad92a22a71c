#pragma once
// The program's own modules: parts that need a large library (Qt Network, Qt Pdf) are built
// as modules and loaded the first time they are needed, so a start does not load them.
#include <string>

namespace platform {

// The address of symbol in the module file named module (in lib/corvalume of the program's
// folder or of its parent), loading it on first use. Null when either cannot be had; each
// module that cannot be loaded is logged once.
void* ModuleSymbol(const char* module, const char* symbol);

// Tests: load modules from this folder from now on (empty: the usual search again).
void SetModuleFolder(const std::string& folder);

} // namespace platform
