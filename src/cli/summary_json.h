// A job's summary as the JSON object ketrun-cli --summary --json prints.
#pragma once

#include "gcode/job.h"
#include "gcode/summary.h"

#include <nlohmann/json.hpp>

namespace ketrun::cli {

// Lengths in mm, time in seconds, feeds in mm/min; paths as given; line
// numbers count from 1 in each piece's own file. `tool_zero`, for a job with
// a tool change: how the new tool gets its zero.
nlohmann::ordered_json summary_json(const gcode::Job& job, const gcode::JobSummary& summary,
                                    std::string_view tool_zero = {});

}  // namespace ketrun::cli
