// One run of the processing core per MAIN file.
#pragma once

#include "cli/command_line.h"
#include "settings/settings_file.h"

#include "processing/processing_run.h"

#include <string>

namespace ketrun::cli {

// The run of one MAIN file with the other slots and settings of `line`, fitted
// to `machine` (and its `body`) when there is one.
RunSnapshot snapshot_for(const std::string& main, const CommandLine& line, const Settings& settings,
                         const gcode::MachineProfile* machine = nullptr, const gcode::MachineBody& body = {});

// Runs each MAIN file of `line` in turn, with the same other slots and
// `settings`, printing each entry as one line on standard output unless quiet.
// The first failure ends the command: its description goes to standard error.
// Returns the exit status.
int run_mains(const CommandLine& line, const Settings& settings, const gcode::MachineProfile* machine = nullptr,
              const gcode::MachineBody& body = {});

}  // namespace ketrun::cli
