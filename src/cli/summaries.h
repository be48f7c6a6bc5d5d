// ketrun-cli --summary: what each job would do, read before it is written.
#pragma once

#include "cli/command_line.h"
#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"
#include "settings/settings_file.h"

namespace ketrun::cli {

// Reads the jobs the runs of `line` would write (fitted to `machine`, when
// there is one, as the runs write them) and prints, on standard
// output, a short description of each, or with --json one JSON array with an
// object per job. Writes no file. Returns the exit status: 1 when a file
// can't be read (its description on standard error).
int print_summaries(const CommandLine& line, const Settings& settings, const gcode::MachineProfile* machine = nullptr,
                    const gcode::MachineBody& body = {});

}  // namespace ketrun::cli
