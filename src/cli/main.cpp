// ketrun-cli: the Start command from the command line.
#include "cli/arguments.h"
#include "cli/carve_map.h"
#include "cli/command_line.h"
#include "cli/machine_commands.h"
#include "cli/main_runs.h"
#include "cli/run_settings.h"
#include "cli/summaries.h"

#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Commands that end early come first, then settings and body are resolved once and handed to one
// of three jobs: carve map, summary or run.
int main(int argc, char** argv)
{
    using namespace ketrun::cli;
    const std::vector<std::string> arguments = command_line_arguments(argc, argv);
    // These pointers refer into the strings of `arguments`, which must stay alive and unchanged
    // while they are parsed.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    auto parsed = parse_command_line(static_cast<int>(pointers.size()), pointers.data());
    if (const int* exit_status = std::get_if<int>(&parsed))
        return *exit_status;
    const CommandLine& line = std::get<CommandLine>(parsed);
    // Tested before resolve_machine, which would look up "list" as a profile name. An unset option
    // compares unequal.
    if (line.machine == "list") {
        print_machine_list(std::cout);
        return exit_ok;
    }
    const ketrun::gcode::MachineProfile* machine = resolve_machine(line, std::cerr);
    if (line.check) {
        if (machine)
            return check_files(line, *machine);
        std::cerr << "ketrun-cli: --check needs a machine profile: give --machine NAME, or choose one in Ketrun.ini\n";
        return exit_usage;
    }
    // Tests whether the options were given, not their values, so a height of 0 counts too.
    if (!machine && (line.toolchange_height || line.touch_plate || line.machine_settings)) {
        std::cerr << "ketrun-cli: --toolchange-height, --touch-plate and --machine-settings need a machine profile: "
                     "give --machine NAME, or choose one in Ketrun.ini\n";
        return exit_usage;
    }
    const ketrun::Settings settings = resolve_settings(line, std::cerr, ketrun::settings_file_name, machine);
    std::optional<ketrun::gcode::MachineBody> body;
    // Without a profile no body is read. An empty result means resolve_body has already written
    // its message.
    if (machine && !(body = resolve_body(line, std::cerr)))
        return exit_usage;
    // The conditional yields a temporary in both cases; binding it to this reference keeps it
    // alive until main returns.
    const ketrun::gcode::MachineBody& used = body ? *body : ketrun::gcode::MachineBody{};
    if (line.carve_map)
        return write_carve_map(line, settings, machine, used);
    return line.summary ? print_summaries(line, settings, machine, used) : run_mains(line, settings, machine, used);
}
