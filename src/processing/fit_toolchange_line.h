// The tool-change line the profile's block writes as its pause, fitted like
// every other line: the user's line as it is where the firmware reads it
// and waits at it; else the firmware's pause word kept and the rest behind
// the profile's comment character; else, with no pause the firmware knows,
// the profile's pause first and the user's line as a comment.
#pragma once

#include "gcode/machine_profile.h"
#include "processing/fit_counts.h"

#include <optional>
#include <string>
#include <string_view>

namespace ketrun {

struct ToolchangeLine {
    std::string written;
    std::optional<ToolchangeFit> change;  // none: written as the user wrote it
};

ToolchangeLine fit_toolchange_line(const gcode::MachineProfile& profile, std::string_view line);

}  // namespace ketrun
