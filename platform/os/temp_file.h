#pragma once
// Temporary files: a unique name with a prefix in the system's temporary
// folder, created exclusively and readable only by their owner.

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// $TMPDIR, else /tmp.
std::string TempFolder();
// Creates the file with the bytes; its path, or empty on failure.
std::string WriteTempFile(const std::string& prefix, const void* bytes, size_t length);

}  // namespace os
