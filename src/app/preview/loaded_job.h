// A job read for the preview: its drawing (whose moves the Carved view
// cuts), its summary and when the tool passes each point, from one pass.
#pragma once

#include "app/preview/path_index.h"
#include "app/preview/path_times.h"
#include "app/preview/scene.h"
#include "carving/cut_bounds.h"
#include "carving/tool.h"
#include "gcode/job.h"
#include "gcode/job_reader.h"
#include "gcode/summary.h"

#include <memory>
#include <vector>

namespace ketrun::preview {

struct LoadedJob {
    gcode::Job job;
    Scene scene;
    gcode::JobSummary summary;
    carving::CutBounds cut_bounds;           // where the Carved view's paths can cut
    std::vector<carving::Tool> piece_tools;  // as the files' headers name them, else the default
    PathTimes times;   // by record of the scene's moves; empty when they couldn't be followed
    PathIndex index;   // for the point of the paths under the pointer
};

// Reads `job`; `progress` as read_job takes it. Returns null when the
// progress cancelled the reading. A file that can't be read throws FileError.
std::shared_ptr<LoadedJob> load_job(gcode::Job job, const gcode::ReadProgress& progress = {});

}  // namespace ketrun::preview
