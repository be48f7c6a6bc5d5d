/*
 * Turns argv into a checked CommandLine, or into the exit status to end with. The arguments are
 * first rearranged for CLI11, which fills the fields bound to its options; values that need their
 * own error text arrive as strings and are parsed afterwards. Checks of how options combine
 * follow, and the first one that fails prints its message with the help. An empty file list is
 * judged last.
 */
#include "cli/command_line.h"

#include "gcode/machine_profile.h"
#include "processing/version.h"
#include "settings/machine_body_setting.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string_view>

namespace ketrun::cli {
namespace {

// Used for the help's program name, the version line and the prefix of usage errors.
constexpr std::string_view program = "ketrun-cli";

// One option that takes a text, tied to its CommandLine field by a member pointer. The field is
// optional, so an option given with an empty value stays distinct from one not given.
struct TextOption {
    const char* name;
    std::optional<std::string> CommandLine::*field;
    const char* type;
    const char* help;
};

// A row here both registers the option and, through takes_text, lets "--name=" stand for an empty
// value. The names are repeated in machine_usage_error, which lists the ones --check refuses.
constexpr TextOption text_options[] = {
    {"--vclean", &CommandLine::vclean, "FILE", "V-CLEAN file: its own output, or joined after MAIN"},
    {"--clean", &CommandLine::clean, "FILE", "CLEAN file: its own output, or joined after the tool change"},
    {"--start", &CommandLine::start, "FILE", "START file, put in front of the joined file"},
    {"--end", &CommandLine::end, "FILE", "END file, appended last to the joined file"},
    {"--extension", &CommandLine::extension, "EXT", "extension of the written files, without the dot"},
    {"--commentchar", &CommandLine::commentchar, "TEXT", "comment character (may be empty)"},
    {"--toolchange", &CommandLine::toolchange, "CODE", "tool-change code line (may be empty)"},
};

// Printed below the options by --help and also after each usage error, since usage_error prints
// the whole help. The 60-degree, 12.7 mm V-bit is plain text here, so it has to be kept in step
// with carving::default_tool.
constexpr const char* footer =
    "Settings not given here come from the Default section of Ketrun.ini in the\n"
    "working directory, or are the factory values when there is no such file.\n"
    "Each MAIN file gets a run of its own, in the order given.\n"
    "--summary reads the jobs the runs would write and describes them (size, depth,\n"
    "lengths, time, tool changes, warnings); it writes no file.\n"
    "--machine NAME fits the job to a machine (NAME from --machine list) and checks\n"
    "what it wrote; the profile sets extension, comment character and tool change\n"
    "unless they are given. Without it, the profile chosen in Ketrun.ini, if any.\n"
    "--toolchange-height MM and --touch-plate MM set the tool change a profile\n"
    "writes: the rise before it (40 mm unless set) and the touch plate the new\n"
    "tool is re-zeroed on where the firmware can probe (0: none, set it by hand).\n"
    "--machine-settings FILE reads the machine's rates, accelerations, steps per mm\n"
    "and idle delay from Grbl's $$ report, Klipper's from its printer.cfg, or\n"
    "Marlin's from its M503 report;\n"
    "--summary then times the job as the firmware's planner does.\n"
    "--carve-map OUT.pgm writes the depth of the material after the job, in\n"
    "micrometres below Z 0, one 16-bit pixel per --resolution mm; each piece's tool\n"
    "from --tool, else its F-Engrave header, else a 60-degree V-bit of 12.7 mm.\n"
    "--check FILE... checks files as they are: one line FILE:LINE: text per problem.\n"
    "Exit status: 0 done, 1 a run failed or was refused (or a file couldn't be\n"
    "read), 2 usage error, 3 --check found problems.";

// Matches whole names only; a shortened or unknown name is left for CLI11 to judge.
bool takes_text(std::string_view name)
{
    return std::any_of(std::begin(text_options), std::end(text_options),
                       [name](const TextOption& option) { return option.name == name; });
}

// CLI11 reads "--name=" like "--name" and then takes the next argument as the
// value; here it gives the option an empty value, as in GNU tools. CLI11 wants
// the arguments in reverse order.
std::vector<std::string> reversed_arguments(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    bool options_ended = false;
    // Starts at 1 because argv[0] is the program's name, which CLI11 doesn't expect in this list.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Stays true once "--" has been met, so a later file name is passed on as it is even when
        // it ends in "=".
        options_ended = options_ended || arg == "--";
        if (!options_ended && arg.ends_with('=') && takes_text(arg.substr(0, arg.size() - 1))) {
            // The name and an empty string become two arguments. "--commentchar= a.ngc" turns into
            // "--commentchar", "", "a.ngc", and reversed into "a.ngc", "", "--commentchar", so the
            // file isn't taken as the comment character.
            args.emplace_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
        } else {
            args.emplace_back(arg);
        }
    }
    std::reverse(args.begin(), args.end());
    return args;
}

// Writes to standard error, which keeps standard output free for results, and returns the status
// so that callers can pass it straight on.
int usage_error(const CLI::App& app, std::string_view message)
{
    std::cerr << program << ": " << message << '\n' << app.help();
    return exit_usage;
}

// Why --machine or --check can't be used as given, or nullptr.
const char* machine_usage_error(const CommandLine& line, const CLI::App& app)
{
    // "list" and "none" are no profiles, so they are let through before the lookup. The names in
    // the message are plain text: a new profile has to be added here and in the help of --machine
    // as well.
    if (line.machine && *line.machine != "list" && *line.machine != "none" && !gcode::find_machine_profile(*line.machine))
        return "--machine takes grbl, grblhal, fluidnc, marlin, klipper, smoothieware, reprapfirmware, linuxcnc, "
               "none or list";
    if (line.check && line.summary)
        return "--check and --summary don't go together";
    if (line.check) {
        for (const char* option : {"--vclean", "--clean", "--start", "--end", "--extension", "--commentchar",
                                   "--toolchange", "--concatenate", "--no-concatenate"}) {
            // Counts occurrences instead of looking at values, so "--commentchar=" is refused too,
            // although its value is empty.
            if (app.count(option) > 0)
                return "--check takes only --machine and the files to check";
        }
    }
    return nullptr;
}

// Reads the tool-change options; returns why they can't be taken, or nothing.
std::string read_body_options(const CLI::App& app, const std::string& height, const std::string& plate,
                              CommandLine& line)
{
    std::string why;
    // The count tells an option that wasn't given from one given an empty text; both leave
    // `height` empty, but only the second is an error.
    if (app.count("--toolchange-height") > 0) {
        // On failure the parser returns nothing and leaves the reason in `why`, which completes
        // the sentence below.
        line.toolchange_height = parse_toolchange_height(height, why);
        if (!line.toolchange_height)
            return "--toolchange-height takes millimetres above zero: '" + height + "' is " + why;
    }
    if (app.count("--touch-plate") > 0) {
        line.touch_plate = parse_touch_plate(plate, why);
        if (!line.touch_plate)
            return "--touch-plate takes the plate's thickness in millimetres, 0 or more: '" + plate + "' is " + why;
    }
    // Compares the --machine option only: when it is absent the comparison with "none" is false,
    // so these options are accepted here and a profile from the settings can still use them. A
    // value that can't be read is reported before this conflict.
    if ((line.toolchange_height || line.touch_plate || line.machine_settings) && (line.check || line.machine == "none"))
        return "--toolchange-height, --touch-plate and --machine-settings go with a machine profile, and not with "
               "--check";
    return {};
}

}  // namespace

std::variant<CommandLine, int> parse_command_line(int argc, const char* const* argv)
{
    // CLI11 keeps references to these fields and to the local strings below, and writes into them
    // during parse, so they must stay in place until then.
    CommandLine line;
    CLI::App app{"Rewrites F-Engrave G-code: every \"(\" of a comment line gets the comment\n"
                 "character in front, under a new extension; can join a job's files into one.",
                 std::string(program)};
    app.set_version_flag("--version", std::string(program) + " " + version);
    app.add_option("MAIN", line.mains, "MAIN G-code file(s), each converted in a run of its own")
        ->type_name("FILE");
    // Each row binds its own field through the member pointer. TakeLast lets a repeated option
    // override the earlier one, where CLI11 would otherwise report an error.
    for (const TextOption& option : text_options) {
        app.add_option(option.name, line.*option.field, option.help)
            ->type_name(option.type)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    // Two plain flags, the last one given wins.
    CLI::Option* join = app.add_flag("--concatenate")
                            ->description("join mode: one file from all the slots")
                            ->disable_flag_override();
    // Neither flag is bound to a field, because the last one given can only be told from the parse
    // order, after parsing. Switching the override off refuses forms such as
    // "--concatenate=false", which would contradict the flag's name.
    CLI::Option* separate = app.add_flag("--no-concatenate")
                                ->description("separate mode: a file each for MAIN, V-CLEAN, CLEAN")
                                ->disable_flag_override();
    app.add_flag("-q,--quiet", line.quiet, "print no entries");
    app.add_flag("--summary", line.summary, "describe the jobs instead of writing them");
    app.add_flag("--json", line.json, "with --summary: one JSON array, an object per job");
    app.add_option("--rapid-rate", line.rapid_rate, "with --summary: rapid moves' speed for the time estimate")
        ->type_name("MM_PER_MIN")
        ->check(CLI::PositiveNumber);
    app.add_option("--machine", line.machine, "machine profile: grbl, grblhal, fluidnc, marlin, klipper, "
                                              "smoothieware, reprapfirmware, linuxcnc, none; list shows them")
        ->type_name("NAME")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--check", line.check, "check the files as they are against the machine profile");
    // Taken as text, not as numbers, so that read_body_options can parse them and quote the user's
    // own words in its message.
    std::string height, plate;
    app.add_option("--toolchange-height", height, "with a profile: the rise before the tool change, above zero")
        ->type_name("MM")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--touch-plate", plate, "with a profile: the touch plate's thickness; 0 for none")
        ->type_name("MM")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--machine-settings", line.machine_settings,
                   "with a profile: Grbl's $$ report ($110-$112, $120-$122, $11, $12, $100-$102, $1), Klipper's "
                   "printer.cfg ([printer], [gcode_arcs]) or Marlin's M503 report (M92, M203, M201, M204, M205) for "
                   "the time estimate")
        ->type_name("FILE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--carve-map", line.carve_map, "write the depth map of the carved job (binary PGM), no G-code")
        ->type_name("OUT.pgm");
    // Also kept as text until after the parse; line.resolution holds its default unless a valid
    // value replaces it.
    std::string resolution;
    app.add_option("--resolution", resolution, "with --carve-map: the map's pixel in mm (default 0.1)")
        ->type_name("MM")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // The option fills a list, so it may be repeated, once per slot. Without
    // allow_extra_args(false) one --tool would go on taking arguments, and in "--tool
    // MAIN=v60:12.7 a.ngc" it would swallow the MAIN file.
    app.add_option("--tool", line.tools, "with --carve-map: a piece's tool, SLOT (MAIN, V-CLEAN, CLEAN) = v60:12.7 "
                                         "(V-bit, degrees:mm), flat:3.175 or ball:6.35")
        ->type_name("SLOT=TOOL")
        ->allow_extra_args(false);
    app.footer(footer);

    try {
        std::vector<std::string> args = reversed_arguments(argc, argv);
        app.parse(args);
    } catch (const CLI::Success& e) {  // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usage_error(app, e.what());
    }
    // parse_order follows the command line, so each match overwrites the one before:
    // "--concatenate --no-concatenate" ends as false. With neither flag the field keeps its
    // initial value.
    for (const CLI::Option* option : app.parse_order()) {
        if (option == join || option == separate)
            line.concatenate = option == join;
    }
    // From here on options are checked against each other, which is possible only once all of them
    // have been read.
    if ((line.json || app.count("--rapid-rate") > 0) && !line.summary)
        return usage_error(app, "--json and --rapid-rate go with --summary");
    // Counts --resolution because its text could be empty; the tool list needs no count, as a
    // given --tool leaves an entry in it.
    if ((app.count("--resolution") > 0 || !line.tools.empty()) && !line.carve_map)
        return usage_error(app, "--resolution and --tool go with --carve-map");
    if (app.count("--resolution") > 0) {
        std::string why;
        const std::optional<double> pitch = parse_positive(resolution, why);
        if (!pitch)
            return usage_error(app, "--resolution takes millimetres above zero: '" + resolution + "' is " + why);
        line.resolution = *pitch;
    }
    if (line.carve_map && (line.summary || line.check))
        return usage_error(app, "--carve-map doesn't go with --summary or --check");
    if (const char* wrong = machine_usage_error(line, app))
        return usage_error(app, wrong);
    // The initializer keeps the returned string alive while usage_error reads it.
    if (const std::string wrong = read_body_options(app, height, plate, line); !wrong.empty())
        return usage_error(app, wrong);
    // Only "--machine list" can do without files. When --machine is absent the comparison is true,
    // so an empty list is refused then as well.
    if (line.mains.empty() && line.machine != "list")
        return usage_error(app, line.check ? "No file to check." : "No MAIN file selected.");
    return line;
}

}  // namespace ketrun::cli
