// A job's carved result in one call, for the command line: read the job,
// pick each piece's tool, choose the grid, carve.
#pragma once

#include "carving/depth_map.h"
#include "carving/tool.h"
#include "gcode/job.h"
#include "gcode/warnings.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ketrun::carving {

inline constexpr double default_resolution = 0.1;  // mm

// Where a piece's tool comes from.
enum class ToolOrigin : std::uint8_t {
    chosen,         // the user's
    header,         // the header of the piece's file
    header_angle,   // a V-bit's angle from the header (V-CLEAN), its diameter from the MAIN piece's V-bit
    header_only_angle,  // a V-bit's angle from the header, its diameter the default's
    spindle,        // a tool-change block: the tool of the piece before it, still in the spindle
    fallback,       // default_tool()
};

struct PieceTools {
    std::vector<Tool> tools;  // one per piece
    std::vector<ToolOrigin> origins;
};

// Each piece's tool: chosen (`chosen` may be shorter than the pieces), else
// its header, else default_tool(). A V-CLEAN header names only the angle;
// the diameter is then the MAIN piece's, when that is a V-bit of the same
// angle. Throws FileError when a file can't be read.
PieceTools choose_piece_tools(const gcode::Job& job, const std::vector<std::optional<Tool>>& chosen);

struct CarveResult {
    DepthMap map;
    std::vector<Tool> piece_tools;
    std::vector<std::string> messages;  // the tools of the pieces that cut and where they come from; a coarser grid; moves left out
    gcode::Warnings warnings;           // lines the reader couldn't read
    std::uint64_t feed_moves = 0;
    std::size_t moves_memory = 0;       // bytes the job's moves took
    bool cancelled = false;
};

// Reads `job`, carves it at `resolution_mm` (coarser where a side of the
// map would be longer than max_grid_side pixels, which a message then says)
// with one worker per hardware thread. Throws FileError when a file can't
// be read, std::invalid_argument for a resolution that isn't above 0.
CarveResult carve_job(const gcode::Job& job, const std::vector<std::optional<Tool>>& chosen_per_piece,
                      double resolution_mm = default_resolution, const std::atomic<bool>* cancel = nullptr);

}  // namespace ketrun::carving
