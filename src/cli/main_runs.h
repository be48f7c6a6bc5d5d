// One run of the processing core per MAIN file.
#pragma once

#include "cli/command_line.h"
#include "settings/settings_file.h"

namespace ketrun::cli {

// Runs each MAIN file of `line` in turn, with the same other slots and
// `settings`, printing each entry as one line on standard output unless quiet.
// The first failure ends the command: its description goes to standard error.
// Returns the exit status.
int run_mains(const CommandLine& line, const Settings& settings);

}  // namespace ketrun::cli
