// ketrun-cli's machine commands: --machine list and --check.
#pragma once

#include "cli/command_line.h"
#include "gcode/machine_profile.h"

#include <ostream>

namespace ketrun::cli {

// One line per profile: its id for --machine, its name, what it sets and fits.
void print_machine_list(std::ostream& out);

// Checks each file of line.mains as it is against `profile`, printing one
// line "FILE:LINE: text" per problem (as compilers do, so editors can jump
// there). Returns exit_ok, exit_problems, or exit_failed when a file can't be
// read (its reason on standard error; the other files are still checked).
int check_files(const CommandLine& line, const gcode::MachineProfile& profile);

}  // namespace ketrun::cli
