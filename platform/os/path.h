#pragma once
// Game paths name files the Windows way ("data\gfx\Pal0.bbm", any case).
// The resolver turns them into the Linux path that exists on disk.

#include <string>

namespace os {

// Backslashes become slashes and every component is matched case-insensitively
// against its folder (an exact spelling wins; among several case variants the
// first in byte order). From the first component that does not exist on, the
// spelling given is kept, so a file that is created appears as named.
// Relative paths start at the working directory. Found components are cached.
std::string ResolvePath(const std::string& game_path);

// Forgets cached components, e.g. after a folder was renamed or removed.
void ClearPathCache();

}  // namespace os
