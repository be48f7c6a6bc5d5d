// The cutting tool of a piece: a small value type with the profile of its
// cutting surface. The carver takes any tool; the shapes stay out of its loops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ketrun::carving {

enum class ToolKind : std::uint8_t { vbit, flat, ball };

struct Tool {
    ToolKind kind = ToolKind::vbit;
    double angle = 60;       // degrees, the included angle; V-bits only
    double diameter = 12.7;  // mm

    // The angle lies in (0, 180) for a V-bit, the diameter is finite and above 0.
    bool valid() const noexcept;
    double radius() const noexcept { return diameter / 2; }
    // The height of the cutting surface above the tip at `d` mm from the
    // axis, for 0 <= d <= radius().
    double height_at(double d) const noexcept;
    // How far from its axis the tool cuts below the top when its tip is
    // `depth` mm below it: the d where height_at(d) reaches `depth`, at most
    // the radius; 0 when `depth` <= 0.
    double reach(double depth) const noexcept;
    // "V-bit 60°, 12.7 mm", "Flat 3.175 mm", "Ball 6.35 mm".
    std::string label() const;
    // The form the command line takes: "v60:12.7", "flat:3.175", "ball:6.35".
    std::string argument() const;

    // The angle counts for V-bits only.
    friend bool operator==(const Tool& a, const Tool& b) noexcept
    {
        return a.kind == b.kind && a.diameter == b.diameter && (a.kind != ToolKind::vbit || a.angle == b.angle);
    }
};

// The tool a piece is cut with when neither the user nor its file names one:
// a 60° V-bit of half an inch.
Tool default_tool();

struct ParsedTool {
    std::optional<Tool> tool;
    std::string error;  // "bad tool 'x': ..." when there is no tool
};

// Reads "v<angle>:<diameter>", "flat:<diameter>" or "ball:<diameter>", in
// degrees and millimetres; the angle lies in (0, 180), the diameter is a
// finite number above 0.
ParsedTool parse_tool_argument(std::string_view text);

// A number with up to 3 decimals, trailing zeros dropped: "12.7", "3.175", "60".
std::string short_number(double value);

// The whole of `text` as a finite number, or nothing.
std::optional<double> finite_number(std::string_view text);

}  // namespace ketrun::carving
