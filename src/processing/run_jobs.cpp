/*
 * Builds the list of jobs a run stands for, so they can be read before the run. The slots become
 * one joined job or a job each, and a machine profile then adds the same reading and timing
 * settings to every job. The MAIN check has to come first, because the joined job takes its output
 * name from that path without testing it again.
 */
#include "processing/run_jobs.h"

#include "files/errors.h"
#include "processing/file_operations.h"
#include "processing/fitted_reading.h"
#include "processing/machine_run.h"
#include "processing/output_name.h"

#include <utility>

namespace ketrun {
namespace {

using gcode::Job;
using gcode::Piece;
using gcode::Slot;

Piece file_piece(Slot slot, const std::filesystem::path& path)
{
    Piece piece;
    piece.slot = slot;
    piece.path = path;
    return piece;
}

Job job_writing(const std::filesystem::path& output)
{
    Job job;
    job.output = output;
    return job;
}

// Pieces are pushed in the order they are to be read, so the order of the calls here is the order
// of the program.
Job joined_job(const RunSnapshot& run)
{
    Job job = job_writing(output_name(*run.main, run.extension));
    const auto add = [&job](Slot slot, const std::optional<std::filesystem::path>& path) {
        if (path)
            job.pieces.push_back(file_piece(slot, *path));
    };
    add(Slot::start, run.start);
    add(Slot::main, run.main);
    add(Slot::vclean, run.vclean);
    if (run.clean) {
        // The tool change has text and no path, since it comes from the run's settings. It is
        // added only with CLEAN, so START, MAIN and END alone give three pieces.
        Piece block;
        block.slot = Slot::toolchange;
        block.text = toolchange_block(run.toolchange, run.commentchar);
        block.note = tool_zero_text(run.machine, run.body);
        job.pieces.push_back(std::move(block));
    }
    add(Slot::clean, run.clean);
    add(Slot::end, run.end);
    return job;
}

// In separate mode START and END get no job, even when their slots are set.
std::vector<Job> jobs_as_given(const RunSnapshot& run)
{
    if (run.concatenate)
        return {joined_job(run)};
    std::vector<Job> jobs;
    const auto add = [&](Slot slot, const std::optional<std::filesystem::path>& path) {
        if (!path)
            return;
        jobs.push_back(job_writing(output_name(*path, run.extension)));
        jobs.back().pieces.push_back(file_piece(slot, *path));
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
    // Without a profile the jobs keep the defaults of Job for the fields set below.
    if (!run.machine)
        return jobs;
    for (Job& job : jobs) {
        job.rewriting = fitted_reading(run);
        job.pauses = run.machine->firmware_pauses();
        job.dwell_in_ms = run.machine->dwell_in_ms;
        job.timing = gcode::timing_for(run.machine->planner, run.body);
    }
    return jobs;
}

}  // namespace ketrun
