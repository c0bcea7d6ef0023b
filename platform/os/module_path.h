#pragma once
// Where the running program and a loaded module live on disk.

#include <string>

namespace os {

// Absolute path of the program file; empty when it cannot be read.
std::string ProgramPath();
// Path of the module (program or shared library) that holds the address.
std::string ModulePathOf(const void* address);
// Load address of that module: what a module handle is; null when unknown.
void* ModuleBaseOf(const void* address);

}  // namespace os
