// The settings the runs use.
#pragma once

#include "cli/command_line.h"
#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"
#include "settings/settings_file.h"

#include <filesystem>
#include <optional>
#include <ostream>

namespace ketrun::cli {

// Each setting comes from the command line, else from the machine profile
// (extension, comment character, tool-change code), else from the Default
// section of `file` when that file exists, else is the factory value. A key
// needed from the file that can't be read falls back to its factory value
// with one line on `warnings`. The file is only read, never created or written.
Settings resolve_settings(const CommandLine& line, std::ostream& warnings,
                          const std::filesystem::path& file = settings_file_name,
                          const gcode::MachineProfile* profile = nullptr);

// The machine profile of --machine, else of the Machine section of `file`;
// nullptr for none. A name in the file that isn't a profile is a warning.
const gcode::MachineProfile* resolve_machine(const CommandLine& line, std::ostream& warnings,
                                             const std::filesystem::path& file = settings_file_name);

// The machine's body: the tool-change options of `line`, else the Machine
// section of `file`, else the defaults. A bad stored value is a warning. The
// motion settings of --machine-settings replace the stored ones; a report
// that can't be read or holds no usable setting is a usage error: nothing,
// with the message on `warnings`.
std::optional<gcode::MachineBody> resolve_body(const CommandLine& line, std::ostream& warnings,
                                               const std::filesystem::path& file = settings_file_name);

}  // namespace ketrun::cli
