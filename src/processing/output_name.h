#pragma once

#include <filesystem>
#include <string_view>

namespace ketrun {

// The input path with its extension replaced by "." + extension. The removed
// extension runs from the last dot of the last component to its end, provided
// something other than dots comes before that dot: "sign.tap.ngc" gives
// "sign.tap.gcode", "rev.2/sign" gives "rev.2/sign.gcode", ".ngc" gives ".ngc.gcode".
std::filesystem::path output_name(const std::filesystem::path& input, std::string_view extension);

}  // namespace ketrun
