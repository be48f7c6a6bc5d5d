// The machine profile Ketrun.ini names, and choosing one: the profile's
// extension, comment character and tool-change code go to the User section
// as the Change... commands store them, its name to the Machine section.
#pragma once

#include "gcode/machine_profile.h"
#include "files/log_sink.h"
#include "settings/settings_file.h"

#include <filesystem>
#include <string>

namespace ketrun {

struct MachineSetting {
    const gcode::MachineProfile* profile = nullptr;  // nullptr: None
    std::string warning;                             // why a stored name was not taken; empty when it was
};

// The profile of the Machine section. None without the file, the section or
// the key, and for "None"; also None, with a warning, for a name that isn't a
// profile or a file that can't be read. Never throws.
MachineSetting read_machine_setting(const std::filesystem::path& file = settings_file_name);

// Stores the profile's name ("None" for nullptr) in the Machine section.
void store_machine_setting(const gcode::MachineProfile* profile,
                           const std::filesystem::path& file = settings_file_name);

// Chooses `profile` without a window: config_save of extension, commentchar
// and toolchange in the User section (each logs its entry), then the name.
void apply_machine_profile(const gcode::MachineProfile& profile, const LogSink& log,
                           const std::filesystem::path& file = settings_file_name);

}  // namespace ketrun
