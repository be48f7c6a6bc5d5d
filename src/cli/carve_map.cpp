/*
 * Runs the --carve-map command from the parsed command line to the finished picture. The --tool
 * arguments are read first, then the job is built, each of its pieces is paired with the tool
 * chosen for its slot, and the carved result is written and reported. Exceptions from the job, the
 * carving or the writing end in one handler that sets the exit status.
 */
#include "cli/carve_map.h"

#include "carving/carve_job.h"
#include "carving/pgm.h"
#include "cli/arguments.h"
#include "cli/main_runs.h"
#include "files/system_text.h"
#include "processing/run_jobs.h"

#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ketrun::cli {
namespace {

using gcode::Slot;

const std::map<std::string, Slot> tool_slots = {{"MAIN", Slot::main}, {"V-CLEAN", Slot::vclean}, {"CLEAN", Slot::clean}};

// The tools of --tool by slot; nothing, with the message on standard error, for one that can't be read.
std::optional<std::map<Slot, carving::Tool>> chosen_tools(const std::vector<std::string>& given)
{
    std::map<Slot, carving::Tool> tools;
    for (const std::string& argument : given) {
        const std::size_t equals = argument.find('=');
        // Without "=" substr takes the whole text, so a bare "MAIN" does find a slot; the test of
        // `equals` below still refuses it.
        const auto slot = tool_slots.find(argument.substr(0, equals));
        if (equals == std::string::npos || slot == tool_slots.end()) {
            std::cerr << "ketrun-cli: --tool takes SLOT=TOOL with SLOT one of MAIN, V-CLEAN, CLEAN: '" << argument
                      << "'\n";
            return std::nullopt;
        }
        const carving::ParsedTool parsed = carving::parse_tool_argument(argument.substr(equals + 1));
        if (!parsed.tool) {
            std::cerr << "ketrun-cli: --tool " << slot->first << ": " << parsed.error << '\n';
            return std::nullopt;
        }
        // A later --tool for the same slot replaces the earlier one.
        tools[slot->second] = *parsed.tool;
    }
    return tools;
}

}  // namespace

int write_carve_map(const CommandLine& line, const Settings& settings, const gcode::MachineProfile* machine,
                    const gcode::MachineBody& body)
{
    const std::optional<std::map<Slot, carving::Tool>> tools = chosen_tools(line.tools);
    if (!tools)
        return exit_usage;
    try {
        // Needs at least one MAIN file, since front() of an empty list is undefined; further MAIN
        // files are left out.
        const gcode::Job job = run_jobs(snapshot_for(line.mains.front(), line, settings, machine, body)).front();
        // Runs parallel to job.pieces, one entry per piece in the same order. An empty entry means
        // that no --tool named the piece's slot.
        std::vector<std::optional<carving::Tool>> chosen;
        for (const gcode::Piece& piece : job.pieces) {
            const auto tool = tools->find(piece.slot);
            chosen.push_back(tool == tools->end() ? std::nullopt : std::optional(tool->second));
        }
        const carving::CarveResult result = carving::carve_job(job, chosen, line.resolution);
        const std::filesystem::path out = path_argument(*line.carve_map);
        carving::write_pgm(result.map, out);
        if (!line.quiet) {
            for (const std::string& message : result.messages)
                std::cout << message << '\n';
            std::cout << "Depth map " << system_text(out) << " written: " << result.map.grid().width << " x "
                      << result.map.grid().height << " pixels of " << result.map.grid().pitch << " mm\n";
        }
    } catch (const std::exception& e) {
        // Flushed first so that earlier output comes before the error when both streams go to one
        // place.
        std::cout << std::flush;
        std::cerr << "ketrun-cli: " << e.what() << '\n';
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace ketrun::cli
