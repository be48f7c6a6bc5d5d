/*
 * Turns a depth map into a text header and rows of 16-bit samples. One row buffer is refilled for
 * each line, and the temporary file replaces the target only after the last row is written and
 * closed.
 */
#include "carving/pgm.h"

#include "files/file_handles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace ketrun::carving {
namespace {

// The shortest text that reads back as `value`, in any locale.
std::string shortest(double value)
{
    char text[32];
    // -0.0 compares equal to 0, so it prints as "0", not "-0".
    const auto result = std::to_chars(text, text + sizeof text, value == 0 ? 0.0 : value);
    return std::string(text, result.ptr);
}

std::uint16_t micrometres(float depth)
{
    const double um = std::round(static_cast<double>(depth) * 1000);
    // clamp would pass NaN on, and converting that to an integer is undefined, so NaN becomes 0
    // first.
    return static_cast<std::uint16_t>(std::clamp(std::isnan(um) ? 0.0 : um, 0.0, 65535.0));
}

}  // namespace

std::string pgm_header(const DepthMap& map)
{
    const Grid& g = map.grid();
    return "P5\n# origin_mm " + shortest(g.origin_x) + " " + shortest(g.origin_y) + "\n# resolution_mm " +
           shortest(g.pitch) + "\n" + std::to_string(g.width) + " " + std::to_string(g.height) + "\n65535\n";
}

void write_pgm(const DepthMap& map, const std::filesystem::path& file)
{
    TempFile temp(file);
    OutputFile out(temp.path(), OutputFile::Mode::fresh, file);
    out.put(pgm_header(map));
    std::vector<char> line(std::size_t{map.width()} * 2);
    for (std::uint32_t row = map.height(); row-- > 0;) {
        const std::span<const float> depths = map.row(row);
        for (std::size_t i = 0; i < depths.size(); ++i) {
            const std::uint16_t um = micrometres(depths[i]);
            // With a maxval above 255, PGM puts the high byte first: 300 is stored as 1, 44.
            line[2 * i] = static_cast<char>(um >> 8);
            line[2 * i + 1] = static_cast<char>(um & 0xFF);
        }
        out.put(line.data(), line.size());
    }
    out.close();
    temp.commit();
}

}  // namespace ketrun::carving
