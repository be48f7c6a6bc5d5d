/*
 * Converts one job and its summary into a JSON object for --json. Figures stay in millimetres and
 * seconds, unrounded, whatever units the job uses. Missing values become null, except the tool
 * zero, whose key is left out. The ordered JSON type keeps keys in the order written here.
 */
#include "cli/summary_json.h"

#include "files/system_text.h"

#include <string>

namespace ketrun::cli {
namespace {

using json = nlohmann::ordered_json;

json point(const gcode::Point& p) { return json::array({p.x, p.y, p.z}); }

json bounds(const gcode::Bounds& b)
{
    // Null tells a reader that nothing was measured, where zeros would look like a real point.
    if (b.empty())
        return nullptr;
    return {{"min", point(b.min)}, {"max", point(b.max)}};
}

std::string units_name(gcode::JobUnits units)
{
    // Having no default lets compilers warn when a new unit isn't handled.
    switch (units) {
    case gcode::JobUnits::inch: return "inch";
    case gcode::JobUnits::mixed: return "mixed";
    case gcode::JobUnits::mm: break;
    }
    return "mm";
}

json slot_of(const gcode::Job& job, gcode::Source source)
{
    // at() throws on a piece index outside the job; print_summaries catches that and ends with a
    // failure status.
    return std::string(gcode::slot_name(job.pieces.at(source.piece).slot));
}

}  // namespace

json summary_json(const gcode::Job& job, const gcode::JobSummary& summary, std::string_view tool_zero)
{
    json pieces = json::array();
    for (std::size_t i = 0; i < job.pieces.size(); ++i) {
        const gcode::Piece& piece = job.pieces[i];
        // Each piece keeps its place in the array: a missing path is null, and a missing count or
        // time is 0.
        pieces.push_back({{"slot", std::string(gcode::slot_name(piece.slot))},
                          {"path", piece.path.empty() ? json(nullptr) : json(system_text(piece.path))},
                          {"lines", i < summary.piece_lines.size() ? summary.piece_lines[i] : 0},
                          {"time_s", i < summary.piece_time.size() ? summary.piece_time[i] : 0.0}});
    }
    json ends = json::array();
    for (const gcode::Source& end : summary.program_ends_before_last_piece)
        ends.push_back({{"slot", slot_of(job, end)}, {"line", end.line}});
    json warnings = json::array();
    // Holds the kept warnings only, so the array can be shorter than warnings_total.
    for (const gcode::Warning& warning : summary.warnings.kept())
        warnings.push_back({{"slot", slot_of(job, warning.source)}, {"line", warning.source.line}, {"text", warning.text}});
    json feed = nullptr;
    if (summary.feed)
        feed = {{"min", summary.feed->min}, {"max", summary.feed->max}};
    // "units" reports the job's own units and doesn't scale the figures: an inch job still has its
    // lengths in mm.
    json result = {{"output", system_text(job.output)},
                   {"pieces", pieces},
            {"lines", summary.lines},
            {"units", units_name(summary.units)},
            {"bounds_mm", bounds(summary.bounds)},
            {"cut_bounds_mm", bounds(summary.cut_bounds)},
            {"cut_length_mm", summary.cut_length},
            {"rapid_length_mm", summary.rapid_length},
            {"time_s", summary.time},
            {"time_model", summary.time_model},
            {"pauses", summary.pauses},
            {"feed_mm_per_min", feed},
            {"tool_changes", summary.tool_changes},
            {"program_ends_before_last_piece", ends},
            {"warnings", warnings},
            {"warnings_total", summary.warnings.total()}};
    // Copies the view's text, since the string behind it may be a temporary of the caller.
    if (!tool_zero.empty())
        result["new_tool_zero"] = std::string(tool_zero);
    return result;
}

}  // namespace ketrun::cli
