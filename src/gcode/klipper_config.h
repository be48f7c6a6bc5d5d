// Reads Klipper's motion settings out of printer.cfg, or the part of it a
// user pastes: [printer] and [gcode_arcs], as Klipper's config reader takes
// them (klippy/configfile.py: "key: value" or "key = value", comments after
// # or ;, indented lines continuing a value).
#pragma once

#include "gcode/machine_body.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ketrun::gcode {

struct KlipperConfig {
    // The settings, when the text gives max_velocity and max_accel (which
    // Klipper requires) and every value read is one Klipper takes.
    std::optional<KlipperSettings> settings;
    int usable = 0;                    // motion settings read
    std::vector<std::string> errors;   // "line 4: max_accel: \"fast\" is not a number"
};

// Keys before any section header are [printer]'s (and `resolution`
// [gcode_arcs]'s), as in a pasted part; other sections and keys are
// skipped. The older max_accel_to_decel gives the minimum cruise ratio where
// minimum_cruise_ratio isn't given, as Klipper converted it.
KlipperConfig read_klipper_config(std::string_view text);

}  // namespace ketrun::gcode
