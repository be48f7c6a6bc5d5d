#pragma once

#include <string>
#include <string_view>

namespace ketrun {

// The line end every written file uses, whatever line ends its inputs had.
#ifdef _WIN32
inline constexpr std::string_view native_line_end = "\r\n";
#else
inline constexpr std::string_view native_line_end = "\n";
#endif

// The text with each "\n" written as the native line end: for the lines the
// program writes itself (markers, the tool-change block).
inline std::string native_lines(std::string_view text)
{
    std::string lines;
    for (const char c : text) {
        if (c == '\n')
            lines += native_line_end;
        else
            lines += c;
    }
    return lines;
}

}  // namespace ketrun
