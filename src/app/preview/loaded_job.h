// A job read for the preview: its drawing and its summary, from one pass.
#pragma once

#include "app/preview/scene.h"
#include "gcode/job.h"
#include "gcode/job_reader.h"
#include "gcode/summary.h"

#include <memory>

namespace ketrun::preview {

struct LoadedJob {
    gcode::Job job;
    Scene scene;
    gcode::JobSummary summary;
};

// Reads `job`; `progress` as read_job takes it. Returns null when the
// progress cancelled the reading. A file that can't be read throws FileError.
std::shared_ptr<LoadedJob> load_job(gcode::Job job, const gcode::ReadProgress& progress = {});

}  // namespace ketrun::preview
