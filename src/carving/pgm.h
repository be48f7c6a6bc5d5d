// The depth map as a 16-bit binary PGM picture (P5): each pixel the depth
// in micrometres below Z 0 at its centre (0 untouched, at most 65535), rows
// from the highest Y down, with the comment lines "# origin_mm X Y" (job mm
// of the centre of the bottom-left pixel) and "# resolution_mm R".
#pragma once

#include "carving/depth_map.h"

#include <filesystem>
#include <string>

namespace ketrun::carving {

// The file's first lines, up to and including the maxval line.
std::string pgm_header(const DepthMap& map);

// Writes `map` to `file` atomically: a failure leaves no file and no
// temporary behind, and an existing file as it was. Throws FileError.
void write_pgm(const DepthMap& map, const std::filesystem::path& file);

}  // namespace ketrun::carving
