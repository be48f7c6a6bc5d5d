// The tool F-Engrave names in the header of a file it wrote. A MAIN file
// holds its settings ("(fengrave_set bit_shape VBIT )", "v_bit_angle",
// "v_bit_dia", "units"); a V-CLEAN file names the V-bit's angle only; a CLEAN
// file names the end mill's diameter and unit.
#pragma once

#include "carving/tool.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ketrun::carving {

// At most this much of a file's beginning is read for its header.
inline constexpr std::size_t header_bytes = std::size_t{64} << 10;
inline constexpr std::size_t header_lines = 400;

struct HeaderTool {
    Tool tool;
    // False for a V-bit whose header gives only its angle (a V-CLEAN file):
    // the diameter is then the default tool's.
    bool diameter_given = true;
};

// The tool named by the comment lines before the first code line of
// `beginning` (";" may stand for "("; CR LF, lone CR and LF end lines), or
// nothing when they name none, an unknown shape or impossible sizes.
std::optional<HeaderTool> header_tool(std::string_view beginning);
// The same, reading no more than the first `header_bytes` of `file`.
// Throws FileError when the file can't be read.
std::optional<HeaderTool> header_tool(const std::filesystem::path& file);

std::optional<Tool> tool_from_header(const std::filesystem::path& file);
std::optional<Tool> tool_from_header_text(std::string_view beginning);

}  // namespace ketrun::carving
