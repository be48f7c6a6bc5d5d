// Small jobs for the carving tests: G-code texts read into the carver's
// store and, alongside, into the dense reference.
#pragma once

#include "carving/carved_moves.h"
#include "carving/carver.h"
#include "carving/depth_map.h"
#include "carving/tool.h"
#include "dense_reference.h"
#include "gcode/job_reader.h"

#include <string>
#include <vector>

namespace ketrun::testing {

struct JobPiece {
    std::string program;
    carving::Tool tool;
};

inline DenseTool dense_tool(const carving::Tool& tool, double slack = 0)
{
    const char shape = tool.kind == carving::ToolKind::flat ? 'f' : tool.kind == carving::ToolKind::ball ? 'b' : 'v';
    return {shape, tool.angle, tool.diameter, slack};
}

inline gcode::Job job_of(const std::vector<JobPiece>& pieces)
{
    gcode::Job job;
    for (const JobPiece& piece : pieces)
        job.pieces.push_back({gcode::Slot::main, {}, piece.program});
    return job;
}

inline std::vector<carving::Tool> tools_of(const std::vector<JobPiece>& pieces)
{
    std::vector<carving::Tool> tools;
    for (const JobPiece& piece : pieces)
        tools.push_back(piece.tool);
    return tools;
}

inline carving::CarvedMoves moves_of(const std::vector<JobPiece>& pieces)
{
    carving::CarvedMoves moves;
    carving::CarvedMovesCollector collector(moves);
    gcode::read_job(job_of(pieces), collector);
    return moves;
}

// The job carved on the grid its cut extent gives at `pitch`.
inline carving::DepthMap carved(const std::vector<JobPiece>& pieces, double pitch, unsigned threads = 1)
{
    const carving::CarvedMoves moves = moves_of(pieces);
    const std::vector<carving::Tool> tools = tools_of(pieces);
    carving::DepthMap map(carving::choose_grid(moves.cut_extent(tools), pitch).grid);
    carving::carve(moves, tools, map, nullptr, threads);
    return map;
}

// The dense reference on `grid`, each tool's profile moved `slack` outwards.
inline DenseMap dense_carved(const std::vector<JobPiece>& pieces, const carving::Grid& grid, double step, double slack = 0)
{
    DenseMap dense(grid.origin_x, grid.origin_y, grid.pitch, static_cast<int>(grid.width), static_cast<int>(grid.height));
    std::vector<DenseTool> tools;
    for (const JobPiece& piece : pieces)
        tools.push_back(dense_tool(piece.tool, slack));
    DenseCarver carver(dense, tools, step);
    gcode::read_job(job_of(pieces), carver);
    return dense;
}

}  // namespace ketrun::testing
