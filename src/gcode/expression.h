// Values given as parameters, bracketed expressions and functions, as
// LinuxCNC computes them (angles in degrees).
#pragma once

#include "gcode/parameters.h"

#include <string>
#include <string_view>

namespace ketrun::gcode {

// Deeper nesting than this is refused, so no line can exhaust the stack.
inline constexpr int max_expression_depth = 64;

// Evaluates the value `text` (lexed code: no blanks, upper case), such as
// "#1", "-[#2*3]", "ATAN[1]/[2]" or "12.5". On failure returns false and
// sets `error` ("division by zero", ...).
bool evaluate(std::string_view text, const Parameters& parameters, double& value, std::string& error);

// The parameter an assignment's target names: a number or a name (after the '#').
struct ParameterRef {
    int number = 0;            // when `name` is empty
    std::string_view name;     // upper case, without the brackets
};
bool resolve_target(std::string_view target, const Parameters& parameters, ParameterRef& ref, std::string& error);

}  // namespace ketrun::gcode
