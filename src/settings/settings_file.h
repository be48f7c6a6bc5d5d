// The settings file "Ketrun.ini": two sections, Default and User, with the
// keys extension, commentchar, toolchange and concatenate. Every read and
// every store parses the file anew; every store rewrites it whole, under a
// temporary name that replaces the file only once it is complete.
#pragma once

#include "files/log_sink.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <utility>
#include <vector>

namespace ketrun {

inline constexpr std::string_view settings_file_name = "Ketrun.ini";
inline constexpr std::string_view default_section = "Default";
inline constexpr std::string_view user_section = "User";
// The machine profile chosen in the window, written only once one is chosen.
inline constexpr std::string_view machine_section = "Machine";
inline constexpr std::string_view machine_key = "profile";

// A file that doesn't parse, a missing section or key, a percent error, a
// word that isn't a boolean. what() names the file and, where there is one, the line.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Settings {
    std::string extension;
    std::string commentchar;
    std::string toolchange;
    bool concatenate = true;
};

// The values a new file gets for `section` (Default or User).
Settings factory_settings(std::string_view section);

// Writes the file with the factory values when no file of that name exists;
// an existing one is left untouched and not examined.
void check_configfile(const std::filesystem::path& file = settings_file_name);

// Text for extension, commentchar and toolchange; a boolean for concatenate.
// Throws SettingsError, or FileError when the file exists but can't be read.
using SettingValue = std::variant<std::string, bool>;
SettingValue config_read(std::string_view param, std::string_view section,
                         const std::filesystem::path& file = settings_file_name);
std::string config_read_text(std::string_view param, std::string_view section,
                             const std::filesystem::path& file = settings_file_name);
bool config_read_flag(std::string_view param, std::string_view section,
                      const std::filesystem::path& file = settings_file_name);

// The four keys of `section` as config_read reads them, from one read of the
// file; the first key that fails, in the order extension, commentchar,
// toolchange, concatenate, is the error.
Settings read_settings(std::string_view section, const std::filesystem::path& file = settings_file_name);

// The settings file's bytes; a file that doesn't exist is empty. Throws
// FileError when it can't be read.
std::string read_settings_text(const std::filesystem::path& file);
// Replaces the settings file with `text` through a temporary beside it, so
// a failure leaves it as it was. Throws FileError.
void write_settings_text(const std::filesystem::path& file, std::string_view text);

// Stores `value` under `param` in `section` (which must exist), logs the key's
// update entry, then rewrites the file. Every "%" of the value is stored as
// "%%", so the value reads back exactly as given.
void config_save(std::string_view param, std::string_view value, std::string_view section, const LogSink& log,
                 const std::filesystem::path& file = settings_file_name);

// The value of `profile` in the Machine section, or nothing when the file,
// the section or the key is missing. Throws SettingsError or FileError as
// config_read does.
std::optional<std::string> config_read_machine(const std::filesystem::path& file = settings_file_name);

// Stores `name` under `profile` in the Machine section, which is added at the
// end of the file when it is missing; rewrites the file as config_save does.
void config_save_machine(std::string_view name, const std::filesystem::path& file = settings_file_name);

// The same for any key of the Machine section.
std::optional<std::string> config_read_machine_value(std::string_view key,
                                                     const std::filesystem::path& file = settings_file_name);
void config_save_machine_value(std::string_view key, std::string_view value,
                               const std::filesystem::path& file = settings_file_name);
// Sets (a value) or removes (nothing) each key of the Machine section, in one
// rewrite of the file.
void config_save_machine_values(const std::vector<std::pair<std::string_view, std::optional<std::string>>>& values,
                                const std::filesystem::path& file = settings_file_name);

// Start-up's read of the Default section, which never fails: a key that can't
// be read comes back as its factory value, and `problems` says what was wrong.
// The file is not changed.
struct StartupSettings {
    Settings values;
    std::vector<std::string> problems;
};
StartupSettings read_startup_defaults(const std::filesystem::path& file = settings_file_name);

}  // namespace ketrun
