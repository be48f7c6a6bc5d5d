// Comparisons of ASCII text that commands, settings' names and tools need.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ketrun::gcode {

// The same text, letters in any case.
inline bool same_text_any_case(std::string_view a, std::string_view b) noexcept
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    });
}

inline bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

// `text` without the spaces and tabs at its ends.
inline std::string_view trim_blanks(std::string_view text) noexcept
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace ketrun::gcode
