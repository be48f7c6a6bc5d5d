// ketrun-cli: the Start command from the command line.
#include "cli/arguments.h"
#include "cli/command_line.h"
#include "cli/main_runs.h"
#include "cli/run_settings.h"
#include "cli/summaries.h"

#include <iostream>
#include <string>
#include <variant>
#include <vector>

int main(int argc, char** argv)
{
    using namespace ketrun::cli;
    const std::vector<std::string> arguments = command_line_arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    auto parsed = parse_command_line(static_cast<int>(pointers.size()), pointers.data());
    if (const int* exit_status = std::get_if<int>(&parsed))
        return *exit_status;
    const CommandLine& line = std::get<CommandLine>(parsed);
    const ketrun::Settings settings = resolve_settings(line, std::cerr);
    return line.summary ? print_summaries(line, settings) : run_mains(line, settings);
}
