// Paths as text in the system's encoding, and back: the bytes of the path on
// Linux, the local code page on Windows (where paths are wide characters).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ketrun {

// For messages and marker lines. On Windows a character the code page lacks
// becomes '?'.
std::string system_text(const std::filesystem::path& path);

// A path from text in the system's encoding, such as a user's extension.
std::filesystem::path path_from_system_text(std::string_view text);

}  // namespace ketrun
