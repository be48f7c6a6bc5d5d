/*
 * Holds the geometry of the three tool shapes and turns tools into text and back. height_at and
 * reach are inverse views of one cutting profile, the first from distance to height, the second
 * from depth to distance. parse_tool_argument splits its text at the colon and has finite_number
 * read both sizes, while label and argument print theirs through short_number.
 */
#include "carving/tool.h"

#include "gcode/plain_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace ketrun::carving {
namespace {

// Half the included angle, in radians: 60 degrees gives pi/6.
double half_angle(const Tool& tool) { return tool.angle * std::numbers::pi / 360; }

ParsedTool refused(std::string_view text, std::string_view why)
{
    return {std::nullopt, "bad tool '" + std::string(text) + "': " + std::string(why)};
}

}  // namespace

bool Tool::valid() const noexcept
{
    // A NaN angle fails both comparisons, so it is invalid too.
    const bool angle_ok = kind != ToolKind::vbit || (angle > 0 && angle < 180);
    return angle_ok && std::isfinite(diameter) && diameter > 0;
}

double Tool::height_at(double d) const noexcept
{
    switch (kind) {
    case ToolKind::vbit: return d / std::tan(half_angle(*this));
    case ToolKind::flat: return 0;
    case ToolKind::ball: break;
    }
    const double r = radius();
    // Rounding can make the difference slightly negative at the ball's rim; the max keeps the root
    // from turning into NaN.
    return r - std::sqrt(std::max(0.0, r * r - d * d));
}

double Tool::reach(double depth) const noexcept
{
    // Written as a negation so that a NaN depth also gives 0.
    if (!(depth > 0))
        return 0;
    const double r = radius();
    switch (kind) {
    case ToolKind::vbit: return std::min(r, depth * std::tan(half_angle(*this)));
    case ToolKind::flat: return r;
    case ToolKind::ball: break;
    }
    // Half the chord of the ball at that depth: r = 3 and depth 1 give sqrt(1 * 5), about 2.236.
    // From depth r on, the full radius cuts.
    return depth >= r ? r : std::sqrt(depth * (2 * r - depth));
}

std::string short_number(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    std::string_view digits(text, result.ptr);
    if (digits.find('.') != std::string_view::npos) {
        // "12.700" loses two zeros and becomes "12.7"; "60.000" stops at the point, which the next
        // step drops.
        digits.remove_suffix(digits.size() - 1 - digits.find_last_not_of('0'));
        if (digits.ends_with('.'))
            digits.remove_suffix(1);
    }
    // A tiny negative such as -0.0001 has been rounded to "-0.000" and trimmed to "-0" by now.
    return digits == "-0" ? "0" : std::string(digits);
}

std::string Tool::label() const
{
    switch (kind) {
    case ToolKind::vbit: return "V-bit " + short_number(angle) + "\xC2\xB0, " + short_number(diameter) + " mm";
    case ToolKind::flat: return "Flat " + short_number(diameter) + " mm";
    case ToolKind::ball: break;
    }
    return "Ball " + short_number(diameter) + " mm";
}

std::string Tool::argument() const
{
    switch (kind) {
    case ToolKind::vbit: return "v" + short_number(angle) + ":" + short_number(diameter);
    case ToolKind::flat: return "flat:" + short_number(diameter);
    case ToolKind::ball: break;
    }
    return "ball:" + short_number(diameter);
}

Tool default_tool() { return {ToolKind::vbit, 60, 12.7}; }

ParsedTool parse_tool_argument(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return refused(text, "expected v<angle>:<diameter>, flat:<diameter> or ball:<diameter>");
    const std::string_view shape = text.substr(0, colon);
    Tool tool;
    if (gcode::same_text_any_case(shape, "flat"))
        tool.kind = ToolKind::flat;
    else if (gcode::same_text_any_case(shape, "ball"))
        tool.kind = ToolKind::ball;
    else if (!shape.empty() && (shape[0] == 'v' || shape[0] == 'V')) {
        const auto angle = finite_number(shape.substr(1));
        if (!angle)
            return refused(text, "a V-bit is v<angle>:<diameter>, the angle in degrees (v60:12.7)");
        if (!(*angle > 0 && *angle < 180))
            return refused(text, "the angle must lie between 0 and 180 degrees");
        tool.angle = *angle;
    } else
        return refused(text, "the shape is v<angle>, flat or ball");
    const auto diameter = finite_number(text.substr(colon + 1));
    if (!diameter || !(*diameter > 0))
        return refused(text, "the diameter must be a number of millimetres above 0");
    tool.diameter = *diameter;
    return {tool, {}};
}

std::optional<double> finite_number(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text, so "12.7mm" is refused. from_chars also accepts "inf"
    // and "nan", which isfinite turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace ketrun::carving
