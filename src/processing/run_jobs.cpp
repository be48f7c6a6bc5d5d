#include "processing/run_jobs.h"

#include "files/errors.h"
#include "processing/file_operations.h"
#include "processing/fitted_reading.h"
#include "processing/machine_run.h"
#include "processing/output_name.h"

namespace ketrun {
namespace {

using gcode::Job;
using gcode::Piece;
using gcode::Slot;

Job joined_job(const RunSnapshot& run)
{
    Job job{output_name(*run.main, run.extension), {}};
    const auto add = [&job](Slot slot, const std::optional<std::filesystem::path>& path) {
        if (path)
            job.pieces.push_back({slot, *path, {}});
    };
    add(Slot::start, run.start);
    add(Slot::main, run.main);
    add(Slot::vclean, run.vclean);
    if (run.clean)
        job.pieces.push_back({Slot::toolchange, {}, toolchange_block(run.toolchange, run.commentchar),
                              tool_zero_text(run.machine, run.body)});
    add(Slot::clean, run.clean);
    add(Slot::end, run.end);
    return job;
}

std::vector<Job> jobs_as_given(const RunSnapshot& run)
{
    if (run.concatenate)
        return {joined_job(run)};
    std::vector<Job> jobs;
    const auto add = [&](Slot slot, const std::optional<std::filesystem::path>& path) {
        if (path)
            jobs.push_back({output_name(*path, run.extension), {{slot, *path, {}}}});
    };
    add(Slot::main, run.main);
    add(Slot::vclean, run.vclean);
    add(Slot::clean, run.clean);
    return jobs;
}

}  // namespace

std::vector<Job> run_jobs(const RunSnapshot& run)
{
    if (!run.main)
        throw RunRefused("No MAIN file selected.");
    std::vector<Job> jobs = jobs_as_given(run);
    if (!run.machine)
        return jobs;
    for (Job& job : jobs) {
        job.rewriting = fitted_reading(run);
        if (run.body.motion)
            job.timing = gcode::Timing{*run.body.motion, std::string(run.machine->time_model)};
    }
    return jobs;
}

}  // namespace ketrun
