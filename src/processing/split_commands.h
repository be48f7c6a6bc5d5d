// One command a line, for firmware that reads only the first command of a
// line and drops the rest without a word (Marlin 2, Klipper): the commands
// of a line written each on a line of its own, in the order LinuxCNC carries
// them out within a line (feed mode, feed, speed, tool, tool change,
// spindle, coolant, other M codes, dwell, plane, units, compensation, tool
// length, coordinate system, path control, distance, retract mode, the codes
// that set positions, the motion, stops), each with its own words.
#pragma once

#include "gcode/interpreter.h"
#include "gcode/lexer.h"

#include <string>
#include <string_view>
#include <vector>

namespace ketrun {

// Splits `line`, lexed into `block`, into `lines` (its words as written,
// comments on the last); false when it holds at most one command or can't
// be split safely (an error, a parameter assignment, an O-word, block
// delete). `motion` is the motion mode in force before the line: axis words
// without a motion code get it, and a feed without a move goes with it.
bool split_commands(std::string_view line, const gcode::Block& block, gcode::MotionMode motion,
                    std::vector<std::string>& lines);

}  // namespace ketrun
