// The run with a machine profile: the same outputs and entries as without
// one, each piece fitted to the machine as it is copied, the profile's
// tool-change block, then the fitting's entries and the check of every file
// written.
#pragma once

#include "gcode/machine_profile.h"
#include "files/log_sink.h"
#include "processing/machine_fitter.h"
#include "processing/processing_run.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ketrun {

// The tool-change block for `profile`, with native line ends: the marker
// line, the profile's wait, the rise to the tool-change height and the move to
// X0 Y0 in millimetres (G21, and G20 again at the end when the job is in
// inches there), the spindle stopped, the wait, a comment saying what to do
// and `line` fitted to the profile (the pause, fit_toolchange_line.h). With a
// touch plate, where the firmware probes: the probe down onto the plate, Z set
// to the plate's thickness, the rise clear of it and a second pause for the
// plate's removal. What the line's fitting did is added to `counts`, if given.
std::string machine_toolchange_block(const gcode::MachineProfile& profile, std::string_view line,
                                     std::string_view commentchar, bool inch, const gcode::MachineBody& body,
                                     FitCounts* counts = nullptr);

// Whether the tool change re-zeroes the new tool on a touch plate.
bool probes_touch_plate(const gcode::MachineProfile& profile, const gcode::MachineBody& body);

// How the new tool gets its zero after the tool change, in words: "re-zeroed
// on a 20 mm touch plate", or that it must be set by hand.
std::string tool_zero_text(const gcode::MachineProfile* profile, const gcode::MachineBody& body);

// Writes the outputs of `run` (whose profile is run.machine) and returns
// their paths, the main output first. Logs the slot entries as the run
// without a profile does; adds what the fitting did to `counts`.
std::vector<std::filesystem::path> write_machine_outputs(const RunSnapshot& run, const LogSink& log,
                                                         FitCounts& counts);

// Logs the fitting's entries, then checks each of `outputs` and logs the
// check's entries: "Machine check (Grbl 1.1): 3 problems\n", at most 20
// problems, "... and N more\n". A settings value that differs from the
// profile's is an entry of its own. A file that can't be read throws FileError.
void report_machine(const RunSnapshot& run, const std::vector<std::filesystem::path>& outputs,
                    const FitCounts& counts, const LogSink& log);

}  // namespace ketrun
