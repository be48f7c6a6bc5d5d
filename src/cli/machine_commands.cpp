/*
 * Prints the table of machine profiles, and checks job files against one profile without changing
 * them. Both write to standard output, so problems can be piped. The check passes a callback that
 * prints each problem as it is reported and remembers whether one counted.
 */
#include "cli/machine_commands.h"

#include "cli/arguments.h"
#include "gcode/machine_check.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace ketrun::cli {

void print_machine_list(std::ostream& out)
{
    const auto row = [&out](std::string_view id, std::string_view name, std::string_view summary) {
        char head[64];
        // The views need not end in a null, so the precision passes their length; head cuts an
        // overlong name.
        std::snprintf(head, sizeof head, "%-15.*s %-15.*s ", static_cast<int>(id.size()), id.data(),
                      static_cast<int>(name.size()), name.data());
        out << head << summary << '\n';
    };
    for (const gcode::MachineProfile& p : gcode::machine_profiles())
        row(p.id, p.name, p.summary);
    row("none", gcode::no_machine_name, "no fitting and no check: every byte as without a profile");
}

int check_files(const CommandLine& line, const gcode::MachineProfile& profile)
{
    bool problems = false, failed = false;
    for (const std::string& file : line.mains) {
        try {
            gcode::check_machine_file(profile, path_argument(file), file, [&problems](const gcode::MachineProblem& p) {
                // A note is printed but leaves the exit status alone.
                problems = problems || !p.note;
                std::cout << p.file;
                if (p.line > 0)
                    std::cout << ':' << p.line;
                std::cout << (p.note ? ": note: " : ": ") << p.text << '\n';
            });
        } catch (const std::exception& e) {
            std::cout << std::flush;
            std::cerr << "ketrun-cli: " << e.what() << '\n';
            failed = true;
        }
    }
    std::cout << std::flush;
    // An unreadable file outranks problems: with both, the status is 1, not 3.
    return failed ? exit_failed : problems ? exit_problems : exit_ok;
}

}  // namespace ketrun::cli
