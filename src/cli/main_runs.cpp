/*
 * Turns the command line and the resolved settings into one RunSnapshot per MAIN file and runs
 * them in order. The log sink prints entries as they come, or drops them when quiet.
 */
#include "cli/main_runs.h"

#include "cli/arguments.h"
#include "processing/processing_run.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

namespace ketrun::cli {
namespace {

// Keeps an option that was not given unset, so the run can tell a missing slot from a given path.
std::optional<std::filesystem::path> slot(const std::optional<std::string>& given)
{
    if (!given)
        return std::nullopt;
    return path_argument(*given);
}

}  // namespace

// The summaries build their jobs from this too, so both describe the same run. Text settings come
// from `settings`, already resolved, not from `line`.
RunSnapshot snapshot_for(const std::string& main, const CommandLine& line, const Settings& settings,
                         const gcode::MachineProfile* machine, const gcode::MachineBody& body)
{
    RunSnapshot snapshot;
    snapshot.main = path_argument(main);
    snapshot.vclean = slot(line.vclean);
    snapshot.clean = slot(line.clean);
    snapshot.start = slot(line.start);
    snapshot.end = slot(line.end);
    snapshot.extension = settings.extension;
    snapshot.commentchar = settings.commentchar;
    snapshot.toolchange = settings.toolchange;
    snapshot.concatenate = settings.concatenate;
    // Only the pointer is kept, so the profile must outlive the snapshot.
    snapshot.machine = machine;
    snapshot.body = body;
    return snapshot;
}

namespace {

// Flushed at once, so the entries keep their order with standard error's messages.
void print_entry(std::string_view entry)
{
    // Drops a single newline, since one is added below.
    if (entry.ends_with('\n'))
        entry.remove_suffix(1);
    std::cout << entry << '\n' << std::flush;
}

}  // namespace

int run_mains(const CommandLine& line, const Settings& settings, const gcode::MachineProfile* machine,
              const gcode::MachineBody& body)
{
    const LogSink log = line.quiet ? LogSink([](std::string_view) {}) : LogSink(print_entry);
    try {
        for (const std::string& main : line.mains)
            run_processing(snapshot_for(main, line, settings, machine, body), log);
    } catch (const std::exception& e) {
        std::cerr << "ketrun-cli: " << e.what() << '\n';
        return exit_failed;
    }
    // A failed write to the stream doesn't throw, so it is looked for here, after the runs have
    // finished.
    if (!std::cout) {
        std::cerr << "ketrun-cli: could not write the entries to standard output\n";
        return exit_failed;
    }
    return exit_ok;
}

}  // namespace ketrun::cli
