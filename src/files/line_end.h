#pragma once

#include <string_view>

namespace ketrun {

// The line end every written file uses, whatever line ends its inputs had.
#ifdef _WIN32
inline constexpr std::string_view native_line_end = "\r\n";
#else
inline constexpr std::string_view native_line_end = "\n";
#endif

}  // namespace ketrun
