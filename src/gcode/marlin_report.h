// Reads Marlin 2's motion settings out of its M503 report, as Marlin prints
// it and as senders show it: "echo:" and a sender's own prefixes before the
// command, comment lines ("echo:; Steps per unit:"), the E values and other
// commands between.
#pragma once

#include "gcode/machine_body.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ketrun::gcode {

struct MarlinReport {
    // The settings, when the text gives at least one and every value read is
    // one Marlin takes; the ones it doesn't give keep the base's values.
    std::optional<MarlinSettings> settings;
    int usable = 0;                    // motion settings read
    std::vector<std::string> errors;   // "line 4: M203 X: \"fast\" is not a number"
};

// Reads M92 X Y Z, M203 X Y Z (mm/s), M201 X Y Z, M204 P R T (and the older
// S, both P and T), M205 B S T J, or X Y Z jerk in a build with classic jerk
// (which then stands instead of the junction deviation). A "G20" line makes
// the values after it inches, as Marlin reports them in inch mode.
MarlinReport read_marlin_report(std::string_view text, const MarlinSettings& base = {});

}  // namespace ketrun::gcode
