// What ketrun-cli is asked to do, as parsed from its arguments.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ketrun::cli {

// Each optional value is unset when its option was not given; the settings
// file (or the factory value) fills it then.
struct CommandLine {
    std::vector<std::string> mains;
    std::optional<std::string> vclean, clean, start, end;
    std::optional<std::string> extension, commentchar, toolchange;
    std::optional<bool> concatenate;
    bool quiet = false;
    // --summary: read the jobs and describe them instead of running them.
    bool summary = false;
    bool json = false;
    double rapid_rate = 5000.0;  // mm/min, for the time estimate
    // --machine NAME: a profile's id or name, "none", or "list" (print the
    // profiles). Unset: the profile of Ketrun.ini's Machine section, if any.
    std::optional<std::string> machine;
    // --check: check the files as they are against the profile, writing nothing.
    bool check = false;
    // --toolchange-height MM, --touch-plate MM: the machine's tool change,
    // with a profile only. Unset: Ketrun.ini's Machine section, or the defaults.
    std::optional<double> toolchange_height, touch_plate;
    // --machine-settings FILE: Grbl's `$$` report, for the time estimate.
    std::optional<std::string> machine_settings;
    // --carve-map OUT.pgm: write the job's depth map instead of running it.
    std::optional<std::string> carve_map;
    double resolution = 0.1;                    // mm, the map's pixel
    std::vector<std::string> tools;             // "SLOT=TOOL" as given
};

// Exit statuses of ketrun-cli.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_problems = 3;  // --check found problems

// Parses the arguments. Returns what to run, or the exit status when the
// command ends here: after --help or --version (printed on standard output),
// or after a usage error (the message and the usage on standard error).
std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv);

}  // namespace ketrun::cli
