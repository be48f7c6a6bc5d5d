/*
 * Settles the values a run uses by asking their sources in order of priority: command line, then
 * profile or settings file, then factory value. The profile has to be resolved first, because
 * resolve_settings takes it as a source. Unreadable stored settings cost a warning and a fallback,
 * while an unusable --machine-settings report gives an empty result that the caller must treat as
 * an error.
 */
#include "cli/run_settings.h"

#include "cli/arguments.h"
#include "files/file_handles.h"
#include "gcode/klipper_config.h"
#include "gcode/marlin_report.h"
#include "gcode/motion_report.h"
#include "settings/machine_body_setting.h"
#include "settings/machine_setting.h"

#include <exception>
#include <optional>
#include <string_view>
#include <system_error>

namespace ketrun::cli {
namespace {

// A value the command line left open: read from the file, or the factory
// value with a warning when the file has no readable value for it.
template <class T, class Read>
T from_file(std::string_view key, const T& factory, Read read, std::ostream& warnings)
{
    // Catches per key, so one unreadable value doesn't affect the others. The result is a copy, so
    // callers may pass the variable they assign to as `factory`.
    try {
        return read();
    } catch (const std::exception& e) {
        warnings << "ketrun-cli: warning: " << e.what() << "; using the factory value of " << key << '\n';
        return factory;
    }
}

// Knows three keys; whatever is neither extension nor commentchar gets the tool-change code.
std::string profile_value(const gcode::MachineProfile& profile, std::string_view key)
{
    if (key == "extension")
        return std::string(profile.extension);
    return std::string(key == "commentchar" ? profile.commentchar : profile.toolchange);
}

std::string read_text_file(const std::filesystem::path& file)
{
    InputFile in(file);
    std::string text;
    char buffer[1 << 14];
    // A read of 0 bytes ends the loop. The size is tested after appending, so the text can pass 1
    // MiB (1048576 bytes) by up to one 16384-byte buffer; the rest of a larger file is left unread
    // without a message.
    while (const std::size_t got = in.read(buffer, sizeof buffer)) {
        text.append(buffer, got);
        if (text.size() > (std::size_t{1} << 20))
            break;  // a settings report is a few hundred bytes
    }
    return text;
}

}  // namespace

const gcode::MachineProfile* resolve_machine(const CommandLine& line, std::ostream& warnings,
                                             const std::filesystem::path& file)
{
    // With --machine given the settings file isn't read at all, so a bad name stored there gives
    // no warning.
    if (line.machine)
        return gcode::find_machine_profile(*line.machine);  // nullptr for "none"
    const MachineSetting setting = read_machine_setting(file);
    if (!setting.warning.empty())
        warnings << "ketrun-cli: warning: " << setting.warning << '\n';
    return setting.profile;
}

std::optional<gcode::MachineBody> resolve_body(const CommandLine& line, std::ostream& warnings,
                                               const std::filesystem::path& file)
{
    // The stored body is the starting point; options then overwrite single fields, so a height
    // given alone keeps the stored touch plate.
    MachineBodySetting stored = read_machine_body(file);
    for (const std::string& warning : stored.warnings)
        warnings << "ketrun-cli: warning: " << warning << '\n';
    if (line.toolchange_height)
        stored.body.toolchange_height = *line.toolchange_height;
    if (line.touch_plate)
        stored.body.touch_plate = *line.touch_plate;
    if (!line.machine_settings)
        return stored.body;
    const std::filesystem::path report = path_argument(*line.machine_settings);
    std::string text;
    try {
        text = read_text_file(report);
    } catch (const std::exception& e) {
        warnings << "ketrun-cli: --machine-settings: " << e.what() << '\n';
        return std::nullopt;
    }
    // The report's format is found by trying the readers in turn: Klipper, Marlin, then Grbl. The
    // first with a usable count above 0 decides, even if its settings then turn out incomplete, so
    // changing the order can change how a file is read.
    const gcode::KlipperConfig config = gcode::read_klipper_config(text);
    if (config.usable > 0) {
        // Errors are printed even when settings were obtained; only missing settings make the
        // result empty.
        for (const std::string& error : config.errors)
            warnings << "ketrun-cli: --machine-settings: " << *line.machine_settings << " " << error << '\n';
        if (!config.settings)
            return std::nullopt;
        stored.body.klipper = config.settings;
        return stored.body;
    }
    const gcode::MarlinReport marlin = gcode::read_marlin_report(text);
    if (marlin.usable > 0) {
        for (const std::string& error : marlin.errors)
            warnings << "ketrun-cli: --machine-settings: " << *line.machine_settings << " " << error << '\n';
        if (!marlin.settings)
            return std::nullopt;
        stored.body.marlin = marlin.settings;
        return stored.body;
    }
    const gcode::MotionReport read = gcode::read_motion_report(text);
    // Bad lines here are skipped with a warning, and the remaining usable ones still count.
    for (const std::string& bad : read.bad_lines)
        warnings << "ketrun-cli: warning: " << *line.machine_settings << ": " << bad << "; ignored\n";
    // Reached when none of the three readers found anything usable, which is why the message names
    // all three formats.
    if (read.usable == 0) {
        warnings << "ketrun-cli: --machine-settings: " << *line.machine_settings
                 << " holds no motion setting (lines such as $110=8000.000, as Grbl's $$ prints them, Klipper's "
                    "printer.cfg with max_velocity and max_accel, or Marlin's M503 report with M203 and M201)\n";
        return std::nullopt;
    }
    stored.body.motion = read.settings;
    return stored.body;
}

Settings resolve_settings(const CommandLine& line, std::ostream& warnings, const std::filesystem::path& file,
                          const gcode::MachineProfile* profile)
{
    // Starting from the factory values means each field already holds its fallback when the steps
    // below look at it.
    Settings settings = factory_settings(default_section);
    std::error_code ec;
    // A file that can't even be examined still exists as far as we know; its reads will say why.
    const bool have_file = std::filesystem::exists(file, ec) || ec;
    // `value` enters as the factory value and is replaced by the first source that applies. A
    // profile stops the search before the file, so its three texts neither read the file nor warn.
    // With no option, profile or file, the factory value stays without a warning.
    auto text = [&](std::string_view key, const std::optional<std::string>& given, std::string& value) {
        if (given)
            value = text_argument(*given);
        else if (profile)
            value = profile_value(*profile, key);
        else if (have_file)
            value = from_file(key, value, [&] { return config_read_text(key, default_section, file); }, warnings);
    };
    text("extension", line.extension, settings.extension);
    text("commentchar", line.commentchar, settings.commentchar);
    text("toolchange", line.toolchange, settings.toolchange);
    // A profile has no say in this one: even with a machine chosen, the flag comes from the
    // option, the file or the factory value.
    if (line.concatenate)
        settings.concatenate = *line.concatenate;
    else if (have_file)
        settings.concatenate = from_file("concatenate", settings.concatenate,
                                         [&] { return config_read_flag("concatenate", default_section, file); },
                                         warnings);
    return settings;
}

}  // namespace ketrun::cli
