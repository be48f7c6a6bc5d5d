/*
 * Builds the jobs a run would write, summarizes each and prints it as text or collects it for one
 * JSON array. The jobs come from the same snapshots as real runs. Lengths arrive in millimetres
 * and are converted only for the text form, through ShownUnits. The small helpers each return a
 * piece of text, which print_text lays out in aligned rows.
 */
#include "cli/summaries.h"

#include "cli/main_runs.h"
#include "cli/summary_json.h"
#include "files/system_text.h"
#include "gcode/summary.h"
#include "processing/run_jobs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace ketrun::cli {
namespace {

using namespace gcode;

// The text summary lists this many warnings; --json lists all that were kept.
constexpr std::size_t shown_warnings = 20;

// Figures are shown in the job's own units; a mixed job in millimetres.
struct ShownUnits {
    // Factor from millimetres to the shown unit; feeds in mm/min use it too.
    double per_mm;
    const char* name;
    int decimals;
};
// Inches get four decimals and millimetres three: 25.4 mm shows as "1.0000 in" in an inch job and
// "25.400 mm" otherwise.
ShownUnits shown_units(JobUnits units)
{
    return units == JobUnits::inch ? ShownUnits{1 / 25.4, "in", 4} : ShownUnits{1.0, "mm", 3};
}

std::string number(double value, int decimals)
{
    // Limits the result to 63 characters; snprintf cuts anything longer.
    char text[64];
    // No "-0.000" for a value that rounds to zero.
    const bool shows_as_zero = std::fabs(value) < 0.5 * std::pow(10.0, -decimals);
    // With 3 decimals the limit is 0.0005, so -0.0004 prints as "0.000", while -0.0006 prints as
    // "-0.001".
    std::snprintf(text, sizeof text, "%.*f", decimals, shows_as_zero ? 0.0 : value);
    return text;
}

std::string length(double mm, const ShownUnits& u) { return number(mm * u.per_mm, u.decimals) + " " + u.name; }

std::string duration(double seconds)
{
    // Rounds to whole seconds before splitting, so 59.7 becomes 0:01:00 and never 0:00:60. For
    // example 3725.6 rounds to 3726 and gives 1:02:06. Hours have no upper limit.
    const auto total = static_cast<long long>(std::llround(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::string pieces_line(const Job& job, const JobSummary& s)
{
    std::string text;
    for (std::size_t i = 0; i < job.pieces.size(); ++i) {
        const Piece& piece = job.pieces[i];
        text += (i ? ", " : "") + std::string(slot_name(piece.slot));
        if (!piece.path.empty())
            text += " " + system_text(piece.path);
        // The per-piece lists may be shorter than the pieces; a missing line count shows as 0 and
        // a missing time is left out.
        text += " (" + std::to_string(i < s.piece_lines.size() ? s.piece_lines[i] : 0) + " lines";
        // A tool-change block gets a line count but no time.
        if (piece.slot != Slot::toolchange && i < s.piece_time.size())
            text += ", " + duration(s.piece_time[i]);
        text += ")";
    }
    return text;
}

// The pieces after `piece`, the ones a program end there keeps from running.
std::string pieces_after(const Job& job, std::uint32_t piece)
{
    std::string names;
    // Tool-change blocks are passed over, so the fallback text below is for when nothing else
    // follows. A last piece would get that text as well, so callers pass ends that come before it.
    for (std::size_t i = piece + 1; i < job.pieces.size(); ++i) {
        if (job.pieces[i].slot != Slot::toolchange)
            names += (names.empty() ? "" : ", ") + std::string(slot_name(job.pieces[i].slot));
    }
    return names.empty() ? "the tool change" : names;
}

// Which model gave the time, in words.
std::string time_model_text(const std::string& model, double rapid_rate)
{
    if (model == "feed")
        return "length at the feed, rapids at " + number(rapid_rate, 0) + " mm/min; no motion settings given";
    return std::string(planner_label(model)) + " with the machine's motion settings";
}

// How the new tool gets its zero, said by the job's tool-change block; empty without one.
std::string tool_zero(const Job& job)
{
    // Takes the note of the first tool-change block; later ones aren't consulted.
    const auto block = std::find_if(job.pieces.begin(), job.pieces.end(),
                                    [](const Piece& p) { return p.slot == Slot::toolchange; });
    return block == job.pieces.end() ? std::string() : block->note;
}

void print_text(std::ostream& out, const Job& job, const JobSummary& s, double rapid_rate, std::string_view tool_zero)
{
    const ShownUnits u = shown_units(s.units);
    out << system_text(job.output) << '\n';
    out << "  pieces        " << pieces_line(job, s) << '\n';
    out << "  units         " << (s.units == JobUnits::inch ? "inch" : s.units == JobUnits::mixed ? "mixed (shown in mm)" : "mm") << '\n';
    // Size and depth come from the cutting moves alone. X from -10 to 40 gives a size of 50.000
    // mm.
    if (!s.cut_bounds.empty()) {
        const Bounds& c = s.cut_bounds;
        out << "  size          " << length(c.max.x - c.min.x, u) << " x " << length(c.max.y - c.min.y, u) << " (X "
            << number(c.min.x * u.per_mm, u.decimals) << " to " << number(c.max.x * u.per_mm, u.decimals) << ", Y "
            << number(c.min.y * u.per_mm, u.decimals) << " to " << number(c.max.y * u.per_mm, u.decimals) << ")\n";
        // The lowest Z as it stands, sign included, not a distance from the top of the cut.
        out << "  depth         " << length(c.min.z, u) << '\n';
    } else {
        out << "  size          no cutting moves\n";
    }
    if (!s.bounds.empty())
        out << "  Z range       " << length(s.bounds.min.z, u) << " to " << length(s.bounds.max.z, u) << '\n';
    out << "  cut length    " << length(s.cut_length, u);
    // Absent when the summary has no feed. In an inch job 600 mm/min shows as 23.6 in/min.
    if (s.feed)
        out << " at " << number(s.feed->min * u.per_mm, 1) << " to " << number(s.feed->max * u.per_mm, 1) << ' '
            << u.name << "/min";
    out << '\n';
    out << "  rapid length  " << length(s.rapid_length, u) << '\n';
    out << "  time          " << duration(s.time) << " (" << time_model_text(s.time_model, rapid_rate) << ")\n";
    if (s.pauses)
        out << "  pauses        " << s.pauses << " (waiting for you, not in the time)\n";
    out << "  tool changes  " << s.tool_changes << '\n';
    if (!tool_zero.empty())
        out << "  new tool      " << tool_zero << '\n';
    for (const Source& end : s.program_ends_before_last_piece)
        out << "  program end   " << slot_name(job.pieces[end.piece].slot) << " line " << end.line
            << ": the machine stops here; " << pieces_after(job, end.piece) << " never run\n";
    out << "  warnings      " << s.warnings.total() << '\n';
    // Bounded by the kept warnings as well as the limit, because total() may count more than were
    // kept.
    const std::size_t shown = std::min(s.warnings.kept().size(), shown_warnings);
    for (std::size_t i = 0; i < shown; ++i) {
        const Warning& w = s.warnings.kept()[i];
        out << "    " << slot_name(job.pieces[w.source.piece].slot) << " line " << w.source.line << ": " << w.text << '\n';
    }
    // Counts from the total, not the kept list: 35 warnings with 20 shown gives "15 more".
    if (s.warnings.total() > shown)
        out << "    ... and " << s.warnings.total() - shown << " more (--json lists the first "
            << Warnings::kept_limit << ")\n";
}

}  // namespace

int print_summaries(const CommandLine& line, const Settings& settings, const MachineProfile* machine,
                    const MachineBody& body)
{
    // Filled job by job but printed after the loop, so a failure with --json leaves no partial
    // array. Text summaries printed before a failure remain.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    try {
        for (const std::string& main : line.mains) {
            for (const Job& job : run_jobs(snapshot_for(main, line, settings, machine, body))) {
                const JobSummary summary = summarize_job(job, line.rapid_rate);
                if (line.json)
                    all.push_back(summary_json(job, summary, tool_zero(job)));
                else
                    print_text(std::cout, job, summary, line.rapid_rate, tool_zero(job));
            }
        }
    } catch (const std::exception& e) {
        // Pushes out the finished summaries first, so the error message follows them.
        std::cout << std::flush;
        std::cerr << "ketrun-cli: " << e.what() << '\n';
        return exit_failed;
    }
    // Replaces invalid UTF-8, as a path or warning might contain, instead of throwing; this call
    // is outside the try block. Without jobs it prints an empty array.
    if (line.json)
        std::cout << all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    std::cout << std::flush;
    if (!std::cout) {
        std::cerr << "ketrun-cli: could not write the summary to standard output\n";
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace ketrun::cli
