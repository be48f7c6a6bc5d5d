// The tool-change line the profile's block writes as its pause, fitted like
// every other line: the user's line as it is where the firmware reads it
// and waits at it; else the firmware's pause word kept and the rest behind
// the profile's comment character; else, with no pause the firmware knows,
// the profile's pause first and the user's line as a comment. Characters in
// its comments that the firmware acts on as they arrive are replaced.
#pragma once

#include "gcode/machine_profile.h"
#include "processing/fit_counts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ketrun {

struct ToolchangeLine {
    std::string written;
    std::optional<ToolchangeFit> change;  // none: the user's words and comments as they were
    std::uint64_t realtime = 0;           // characters replaced that the firmware acts on
};

ToolchangeLine fit_toolchange_line(const gcode::MachineProfile& profile, std::string_view line);

}  // namespace ketrun
