// The job as the run with a machine profile writes it, for its readers: each
// piece fitted as the run fits it and the profile's tool-change block, so that
// the summary, the preview and every other view read what Start writes.
#pragma once

#include "gcode/job.h"
#include "processing/processing_run.h"

#include <functional>
#include <memory>

namespace ketrun {

// The rewriting a job of `run` is read through (`run.machine` set).
std::function<std::unique_ptr<gcode::PieceRewriter>()> fitted_reading(const RunSnapshot& run);

}  // namespace ketrun
