// ketrun-cli --carve-map: the depth map of the job a run would write.
#pragma once

#include "cli/command_line.h"
#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"
#include "settings/settings_file.h"

namespace ketrun::cli {

// Reads the job of the first MAIN file (joined as the run would, else MAIN
// alone), carves it and writes the map to the --carve-map file. Returns the
// exit status: 2 for a --tool that can't be read, 1 when a file can't be
// read or written.
int write_carve_map(const CommandLine& line, const Settings& settings, const gcode::MachineProfile* machine = nullptr,
                    const gcode::MachineBody& body = {});

}  // namespace ketrun::cli
