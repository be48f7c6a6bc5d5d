// Lengths and speeds as the fitting writes them into a line: in the line's
// own units, fixed notation whatever the locale, never "-0".
#pragma once

#include <charconv>
#include <string>

namespace ketrun {

inline constexpr double mm_per_inch = 25.4;

// `mm` in millimetres, or in inches when `inch`: four decimals in
// millimetres, five in inches (the same 0.1 µm or finer).
inline std::string length_text(double mm, bool inch)
{
    const double value = inch ? mm / mm_per_inch : mm;
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, inch ? 5 : 4);
    std::string written(text, result.ptr);
    if (written.find_first_not_of("-0.") == std::string::npos)
        written.erase(0, written.front() == '-' ? 1 : 0);
    return written;
}

// A speed in mm/min (in/min when `inch`), without the zeros a fixed
// number of decimals would leave: "6000", "236.2205".
inline std::string speed_text(double mm_per_min, bool inch)
{
    std::string text = length_text(mm_per_min, inch);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

}  // namespace ketrun
