// The jobs a run would write, for reading them before the run.
#pragma once

#include "gcode/job.h"
#include "processing/processing_run.h"

#include <vector>

namespace ketrun {

// Join mode: one job, START, MAIN, V-CLEAN, the tool-change block (when
// CLEAN is set), CLEAN, END. Separate mode: a job each for MAIN, V-CLEAN and
// CLEAN. Each job names the output the run would write and, with a machine
// profile, is read fitted as the run writes it and timed by the profile's
// planner model when the machine's motion settings are known. Throws RunRefused without a
// MAIN file, as the run does.
std::vector<gcode::Job> run_jobs(const RunSnapshot& snapshot);

}  // namespace ketrun
