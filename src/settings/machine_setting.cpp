/*
 * Turns the profile name stored in the Machine section into a pointer to a known profile, and back
 * again. Reading folds a failure into a warning beside a null profile, while storing and applying
 * let exceptions reach the caller.
 */
#include "settings/machine_setting.h"

#include "files/errors.h"

#include <exception>

namespace ketrun {

MachineSetting read_machine_setting(const std::filesystem::path& file)
{
    MachineSetting setting;
    try {
        const std::optional<std::string> name = config_read_machine(file);
        if (!name || *name == gcode::no_machine_name)
            return setting;
        setting.profile = gcode::find_machine_profile(*name);
        if (!setting.profile)
            setting.warning = display_path(file) + ": '" + *name +
                              "' in section 'Machine' is not a machine profile; using None";
    } catch (const std::exception& e) {
        setting.warning = std::string(e.what()) + "; using the machine profile None";
    }
    return setting;
}

void store_machine_setting(const gcode::MachineProfile* profile, const std::filesystem::path& file)
{
    config_save_machine(profile ? profile->name : gcode::no_machine_name, file);
}

// Each call here is its own rewrite of the file, so a throw part-way leaves the earlier keys
// stored. The name goes last: it is stored only once the three User values are.
void apply_machine_profile(const gcode::MachineProfile& profile, const LogSink& log, const std::filesystem::path& file)
{
    config_save("extension", profile.extension, user_section, log, file);
    config_save("commentchar", profile.commentchar, user_section, log, file);
    config_save("toolchange", profile.toolchange, user_section, log, file);
    store_machine_setting(&profile, file);
}

}  // namespace ketrun
