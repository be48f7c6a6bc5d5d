#include "processing/machine_run.h"

#include "files/errors.h"
#include "files/file_handles.h"
#include "files/line_end.h"
#include "gcode/machine_check.h"
#include "processing/fit_toolchange_line.h"
#include "processing/length_text.h"
#include "processing/line_rewrite.h"
#include "processing/machine_fitter.h"
#include "processing/output_name.h"

#include <optional>

namespace ketrun {
namespace {

namespace fs = std::filesystem;
using gcode::millimetre_text;

constexpr std::size_t shown_problems = 20;
constexpr double probe_feed = 100;       // mm/min: slow, so that the probe stops at the touch
constexpr double probe_overtravel = 20;  // mm below the work's zero, at most
constexpr double probe_backoff = 1;      // mm above the first touch, for the second


// The marker line before a joined piece; the file's name may hold characters the firmware acts on.
std::string marker(const gcode::MachineProfile& profile, const fs::path& catfile, std::string_view commentchar,
                   FitCounts& counts)
{
    const std::string line = std::string(commentchar) + " Concatonated file " + display_path(catfile) + " below here";
    return without_realtime_characters(profile, line, counts) + std::string(native_line_end);
}

void report_slot(const LogSink& log, bool set, const char* name)
{
    log(set ? std::string("Processing ") + name + " file..." : std::string("No ") + name + " file to process...");
}

// The pieces of the joined file in the order it holds them; the last is
// where a program end belongs.
struct JoinPieces {
    const RunSnapshot& run;
    std::string_view last;

    explicit JoinPieces(const RunSnapshot& r) : run(r)
    {
        last = r.end ? "END" : r.clean ? "CLEAN" : r.vclean ? "V-CLEAN" : "MAIN";
    }
};

// One piece after its marker line, fitted, and the line feed the join adds.
void append_piece(OutputFile& out, MachineFitter& fitter, const fs::path& file, std::string_view slot,
                  const JoinPieces& pieces, std::string_view commentchar, FitCounts& counts)
{
    InputFile in(file);  // opened first: a missing file appends nothing
    out.put(marker(*pieces.run.machine, file, commentchar, counts));
    fitter.copy(out, in, slot, pieces.last == slot);
    out.put(native_line_end);
}

// Join mode, written in the order of the file, so that the modes and
// parameters of each piece carry over to the next as on the machine. START
// comes first, as the run without a profile puts it in front.
fs::path join(const RunSnapshot& run, const LogSink& log, FitCounts& counts)
{
    const gcode::MachineProfile& profile = *run.machine;
    const fs::path newname = output_name(*run.main, run.extension);
    const JoinPieces pieces(run);
    InputFile main_in(*run.main);  // a missing MAIN fails before a temporary is made
    TempFile temp(newname);
    OutputFile out(temp.path(), OutputFile::Mode::fresh, newname);
    MachineFitter fitter(profile, run.commentchar, rapid_feed(profile, run.body));
    if (run.start) {
        InputFile start_in(*run.start);
        fitter.copy(out, start_in, "START", false);
        out.put(native_lines("\n" + run.commentchar + " Prepended file above here\n"));
    }
    fitter.copy(out, main_in, "MAIN", pieces.last == "MAIN");
    if (run.vclean)
        append_piece(out, fitter, *run.vclean, "V-CLEAN", pieces, run.commentchar, counts);
    report_slot(log, run.vclean.has_value(), "V-CLEAN");
    if (run.clean) {
        out.put(machine_toolchange_block(profile, run.toolchange, run.commentchar, fitter.inch(), run.body, &counts));
        log("Added the toolchange line to the file....\n");
        if (run.body.touch_plate > 0 && profile.set_position.empty())
            log("Fitted for " + std::string(profile.name) + ": no touch plate probe, as " + std::string(profile.name) +
                " can't probe from a file; the tool change only pauses\n");
        append_piece(out, fitter, *run.clean, "CLEAN", pieces, run.commentchar, counts);
    }
    report_slot(log, run.clean.has_value(), "CLEAN");
    if (run.start)
        out.put(native_line_end);  // where the run without a profile ends what it puts START in front of
    report_slot(log, run.start.has_value(), "START");
    if (run.end)
        append_piece(out, fitter, *run.end, "END", pieces, run.commentchar, counts);
    report_slot(log, run.end.has_value(), "END");
    out.close();
    temp.commit();
    counts.add(fitter.counts());
    return newname;
}

fs::path fit_file(const RunSnapshot& run, const fs::path& input, std::string_view slot, FitCounts& counts)
{
    const fs::path output = output_name(input, run.extension);
    InputFile in(input);  // a missing input fails before anything is created
    TempFile temp(output);
    OutputFile out(temp.path(), OutputFile::Mode::fresh, output);
    MachineFitter fitter(*run.machine, run.commentchar, rapid_feed(*run.machine, run.body));
    fitter.copy(out, in, slot, true);
    out.close();
    temp.commit();
    counts.add(fitter.counts());
    return output;
}

// Separate mode: MAIN, V-CLEAN and CLEAN each fitted into a file of its own.
std::vector<fs::path> separate(const RunSnapshot& run, const LogSink& log, FitCounts& counts)
{
    std::vector<fs::path> outputs{fit_file(run, *run.main, "MAIN", counts)};
    if (run.vclean)
        outputs.push_back(fit_file(run, *run.vclean, "V-CLEAN", counts));
    report_slot(log, run.vclean.has_value(), "V-CLEAN");
    if (run.clean)
        outputs.push_back(fit_file(run, *run.clean, "CLEAN", counts));
    report_slot(log, run.clean.has_value(), "CLEAN");
    return outputs;
}

std::string shown_value(std::string_view value) { return value.empty() ? "(empty)" : std::string(value); }

// The settings the user changed after choosing the profile.
void report_differences(const RunSnapshot& run, const std::string& head, const LogSink& log)
{
    const gcode::MachineProfile& p = *run.machine;
    const auto differs = [&](const char* what, std::string_view value, std::string_view profiles) {
        if (value != profiles)
            log(head + "the " + what + " is " + shown_value(value) + ", not the profile's " + shown_value(profiles) +
                "\n");
    };
    differs("extension", run.extension, p.extension);
    differs("comment character", run.commentchar, p.commentchar);
    differs("tool-change code", run.toolchange, p.toolchange);
}

}  // namespace

bool probes_touch_plate(const gcode::MachineProfile& profile, const gcode::MachineBody& body)
{
    return !profile.set_position.empty() && body.touch_plate > 0;
}

std::string machine_toolchange_block(const gcode::MachineProfile& profile, std::string_view line,
                                     std::string_view commentchar, bool inch, const gcode::MachineBody& body,
                                     FitCounts* counts)
{
    const std::string wait = std::string(profile.wait) + "\n";
    const std::string comment(commentchar.empty() ? profile.commentchar : commentchar);
    const ToolchangeLine fitted = fit_toolchange_line(profile, line);
    if (counts)
        counts->toolchange = fitted.change;
    // The fitted line, each time the block pauses.
    const auto pause = [&] {
        if (counts)
            counts->realtime += fitted.realtime;
        return fitted.written + "\n";
    };
    const std::string rise = "G0 Z" + millimetre_text(body.toolchange_height);
    std::string block = std::string(commentchar) + " #####Tool change line added below here\n" + wait;
    if (inch)
        block += "G21\n";
    // Where G0 takes the feed in force, the rapids are given the top speed,
    // as the fitting gives every rapid; elsewhere F only sets the feed.
    const bool fits_rapids = profile.fits_by(gcode::Fit::rapid_feed);
    const std::string rapid = fits_rapids ? speed_text(rapid_feed(profile, body), false) : std::string();
    block += rise + " F" + (fits_rapids ? rapid : "300") + "\nG0 X0 Y0 F" + (fits_rapids ? rapid : "500") + "\nM5\n" + wait;
    if (probes_touch_plate(profile, body)) {
        // Down by at most the rise and 20 mm more, slowly; the plate's top
        // becomes its thickness. A probe stops a little past the touch, by
        // what it takes to decelerate (0.14 mm at 100 mm/min and 10 mm/s²):
        // a second touch from 1 mm above, ten times slower, leaves 1/100 of it.
        const std::string set = std::string(profile.set_position) + " Z" + millimetre_text(body.touch_plate) + "\n";
        block += comment + " Tool change: fit the new tool, put the touch plate under it, then resume\n" + pause();
        block += "G38.2 Z" + millimetre_text(-probe_overtravel) + " F" + millimetre_text(probe_feed) + "\n" + set;
        block += "G0 Z" + millimetre_text(body.touch_plate + probe_backoff) + "\n";
        block += "G38.2 Z" + millimetre_text(body.touch_plate - probe_backoff) + " F" + millimetre_text(probe_feed / 10) + "\n" + set;
        block += rise + "\n";
        block += comment + " Remove the touch plate, then resume\n" + pause();
    } else {
        block += comment + " Tool change: fit the new tool and set it to the old tool's zero, then resume\n" + pause();
    }
    if (inch)
        block += "G20\n";
    return native_lines(block);
}

std::string tool_zero_text(const gcode::MachineProfile* profile, const gcode::MachineBody& body)
{
    if (profile && probes_touch_plate(*profile, body))
        return "re-zeroed on a " + millimetre_text(body.touch_plate) + " mm touch plate";
    std::string text = "the new tool must be set to the old one's zero by hand";
    if (profile && profile->holds_at_pause)
        text += "; the machine can't be jogged while paused there (" + std::string(profile->name) +
                " holds the feed at M0)";
    return text;
}

std::vector<fs::path> write_machine_outputs(const RunSnapshot& run, const LogSink& log, FitCounts& counts)
{
    if (run.concatenate)
        return {join(run, log, counts)};
    return separate(run, log, counts);
}

void report_machine(const RunSnapshot& run, const std::vector<fs::path>& outputs, const FitCounts& counts,
                    const LogSink& log)
{
    const gcode::MachineProfile& profile = *run.machine;
    for (const std::string& entry : fit_entries(profile.name, counts))
        log(entry);
    std::vector<gcode::MachineProblem> problems, notes;
    std::uint64_t total = 0;
    for (const fs::path& output : outputs) {
        gcode::check_machine_file(profile, output, display_path(output), [&](const gcode::MachineProblem& p) {
            if (p.note) {
                notes.push_back(p);
                return;
            }
            if (problems.size() < shown_problems)
                problems.push_back(p);
            ++total;
        });
    }
    const std::string head = "Machine check (" + std::string(profile.name) + "): ";
    report_differences(run, head, log);
    for (const gcode::MachineProblem& note : notes)  // before the verdict, which ends the check's entries
        log(head + gcode::problem_entry(note) + "\n");
    if (total == 0)
        log(head + "no problems found\n");
    else
        log(head + std::to_string(total) + (total == 1 ? " problem\n" : " problems\n"));
    for (const gcode::MachineProblem& p : problems)
        log(gcode::problem_entry(p) + "\n");
    if (total > problems.size())
        log("... and " + std::to_string(total - problems.size()) + " more\n");
}

}  // namespace ketrun
