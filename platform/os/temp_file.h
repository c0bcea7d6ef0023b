#pragma once
// Temporary files: a unique name with a prefix in the system's temporary
// folder, created exclusively and readable only by their owner; and a file replaced
// through a temporary one beside it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// $TMPDIR, else /tmp.
std::string TempFolder();
// Creates the file with the bytes; its path, or empty on failure.
std::string WriteTempFile(const std::string& prefix, const void* bytes, size_t length);

// Writes the bytes to "<path>.tmp" (its folder made as needed), syncs it and renames it over
// the path, so a failure leaves the old file whole. On failure the reason is in error.
bool ReplaceFile(const std::string& path, const void* bytes, size_t length, std::string& error);

}  // namespace os
