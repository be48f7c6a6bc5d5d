/*
 * Turns a job into a depth map in a fixed order: the reader fills a CarvedMoves, each piece gets a
 * tool, the tools and moves give the extent, the extent gives the grid, and the carver fills the
 * map. Tools come before the extent because a cut reaches as far as its tool does. Along the way
 * the result collects messages about the choices made, and cancelling is honoured both while
 * reading and while carving.
 */
#include "carving/carve_job.h"

#include "carving/carved_moves.h"
#include "carving/carver.h"
#include "carving/fengrave_tool.h"
#include "gcode/job_reader.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace ketrun::carving {
namespace {

using gcode::Slot;

// A piece without a path carries its program as text, so its header is read from there. A
// tool-change block has no tool header to look for.
std::optional<HeaderTool> piece_header(const gcode::Piece& piece)
{
    if (piece.slot == Slot::toolchange)
        return std::nullopt;
    return piece.path.empty() ? header_tool(std::string_view(piece.text)) : header_tool(piece.path);
}

// The MAIN piece's V-bit, if its size is known.
std::optional<Tool> main_vbit(const gcode::Job& job, const PieceTools& picked)
{
    // A header that gave only the angle doesn't count here, since its diameter is itself the
    // default's and would say nothing about the real bit.
    for (std::size_t i = 0; i < job.pieces.size(); ++i)
        if (job.pieces[i].slot == Slot::main && picked.tools[i].kind == ToolKind::vbit &&
            (picked.origins[i] == ToolOrigin::chosen || picked.origins[i] == ToolOrigin::header))
            return picked.tools[i];
    return std::nullopt;
}

std::string origin_text(ToolOrigin origin)
{
    switch (origin) {
    case ToolOrigin::chosen: return "as chosen";
    case ToolOrigin::header: return "from its header";
    case ToolOrigin::header_angle: return "the angle from its header, the diameter MAIN's";
    case ToolOrigin::header_only_angle: return "the angle from its header, the diameter assumed";
    case ToolOrigin::spindle: return "the tool before the change";
    case ToolOrigin::fallback: break;
    }
    return "no tool named: the default";
}

// Up to six significant digits: "0.1", "0.000152".
std::string figure(double value)
{
    char text[32];
    // to_chars writes no terminating zero, so the string is cut at result.ptr. The longest form,
    // such as -1.23457e-308, takes 13 characters, so 32 are enough.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string size_text(const Grid& grid)
{
    return std::to_string(grid.width) + " x " + std::to_string(grid.height) + " pixels";
}

}  // namespace

// Works in two passes. The first goes through the pieces in order and gives each a tool and its
// origin; the second fills in diameters from MAIN, which needs MAIN's tool settled wherever it
// stands in the job. Both lists end up as long as job.pieces, index for index.
PieceTools choose_piece_tools(const gcode::Job& job, const std::vector<std::optional<Tool>>& chosen)
{
    PieceTools picked;
    std::vector<bool> angle_only(job.pieces.size(), false);
    for (std::size_t i = 0; i < job.pieces.size(); ++i) {
        Tool tool = default_tool();
        ToolOrigin origin = ToolOrigin::fallback;
        if (i < chosen.size() && chosen[i]) {
            tool = *chosen[i];
            origin = ToolOrigin::chosen;
        } else if (job.pieces[i].slot == Slot::toolchange) {
            // The piece before already has its tool, as the pieces are taken in order. A block
            // that comes first has none before it and keeps default_tool().
            if (i > 0)
                tool = picked.tools[i - 1];
            origin = ToolOrigin::spindle;
        } else if (const auto found = piece_header(job.pieces[i])) {
            tool = found->tool;
            origin = found->diameter_given ? ToolOrigin::header : ToolOrigin::header_only_angle;
        }
        picked.tools.push_back(tool);
        picked.origins.push_back(origin);
    }
    // With a 60 degree, 6 mm V-bit for MAIN, a piece whose header gives only 60 degrees gets 6 mm
    // too; one with 90 degrees is another bit and keeps the assumed diameter. The angles must be
    // exactly equal.
    if (const auto main = main_vbit(job, picked))
        for (std::size_t i = 0; i < job.pieces.size(); ++i)
            if (picked.origins[i] == ToolOrigin::header_only_angle && picked.tools[i].angle == main->angle) {
                picked.tools[i].diameter = main->diameter;
                picked.origins[i] = ToolOrigin::header_angle;
            }
    return picked;
}

CarveResult carve_job(const gcode::Job& job, const std::vector<std::optional<Tool>>& chosen_per_piece,
                      double resolution_mm, const std::atomic<bool>* cancel)
{
    // Checked before the files are read, so a bad resolution fails at once. NaN and infinity are
    // refused along with zero and negative numbers.
    if (!std::isfinite(resolution_mm) || !(resolution_mm > 0))
        throw std::invalid_argument("the resolution must be a number of millimetres above 0");
    CarveResult result;
    CarvedMoves moves;
    CarvedMovesCollector collector(moves);
    gcode::ReadProgress progress;
    // The reader stops when this returns false.
    if (cancel)
        progress = [cancel](std::uint64_t, std::uint64_t) { return !cancel->load(); };
    gcode::JobReading reading = gcode::read_job(job, collector, progress);
    // Taken before the check for cancelling, so a cancelled result still has the warnings and
    // counts of what was read, but no tools or messages.
    result.warnings = std::move(reading.warnings);
    result.feed_moves = moves.feed_moves();
    result.moves_memory = moves.memory_bytes();
    if (reading.cancelled) {
        result.cancelled = true;
        return result;
    }
    const PieceTools picked = choose_piece_tools(job, chosen_per_piece);
    result.piece_tools = picked.tools;
    // Pieces with no kept moves get no message, since their tool leaves no mark on the map.
    for (std::size_t i = 0; i < job.pieces.size(); ++i)
        if (!moves.piece_bounds(static_cast<std::uint32_t>(i)).empty())
            result.messages.push_back(std::string(gcode::slot_name(job.pieces[i].slot)) + ": " +
                                      picked.tools[i].label() + " (" + origin_text(picked.origins[i]) + ")");
    if (moves.kept_moves() == 0)
        result.messages.push_back("Nothing in the job cuts below Z 0");
    if (moves.far_moves() > 0)
        result.messages.push_back(std::to_string(moves.far_moves()) + " feed moves farther than 1 km from the origin were left out");

    const gcode::Bounds extent = moves.cut_extent(picked.tools);
    const GridChoice choice = choose_grid(extent, resolution_mm);
    if (choice.coarsened)
        result.messages.push_back("At " + figure(resolution_mm) + " mm the depth map would have more than " +
                                  std::to_string(max_grid_side) + " pixels a side; carved at " +
                                  figure(choice.grid.pitch) + " mm (" + size_text(choice.grid) + ")");
    result.map = DepthMap(choice.grid);
    // hardware_concurrency() may return 0 when the number isn't known.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    result.cancelled = !carve(moves, picked.tools, result.map, cancel, threads);
    return result;
}

}  // namespace ketrun::carving
