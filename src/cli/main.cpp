// ketrun-cli: the Start command from the command line.
#include "cli/command_line.h"
#include "cli/main_runs.h"
#include "cli/run_settings.h"

#include <iostream>
#include <variant>

int main(int argc, char** argv)
{
    using namespace ketrun::cli;
    auto parsed = parse_command_line(argc, argv);
    if (const int* exit_status = std::get_if<int>(&parsed))
        return *exit_status;
    const CommandLine& line = std::get<CommandLine>(parsed);
    return run_mains(line, resolve_settings(line, std::cerr));
}
