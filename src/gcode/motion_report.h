// Reads the motion settings out of Grbl's `$$` report, as a sender shows it.
#pragma once

#include "gcode/machine_body.h"

#include <string>
#include <string_view>
#include <vector>

namespace ketrun::gcode {

// $11, $12, $110-$112, $120-$122, $100-$102 and $1.
inline constexpr int motion_setting_count = 12;

struct MotionReport {
    MotionSettings settings;              // the base, with every usable value applied
    int usable = 0;                       // how many of the motion settings were read
    std::vector<std::string> bad_lines;   // "line 4: $110=fast: not a number"
};

// Reads $11, $12, $110-$112, $120-$122, $100-$102 and $1 from lines such as
// `$110=8000.000`; the setting may stand anywhere on its line, after whatever
// a sender puts before it (a time, a "<"). Other settings and other lines are
// ignored. A line of one of these settings whose value isn't usable is named
// and ignored: a value must be a finite number, more than 0 ($11: 0 or more;
// $1: a whole number from 0 to 255). Steps per millimetre read for some axes
// only are Grbl's factory value on the others, unless the base has them.
MotionReport read_motion_report(std::string_view text, const MotionSettings& base = {});

}  // namespace ketrun::gcode
