// Checks a carved PGM against the dense reference: the same surface
// computed independently, by stamping each piece's tool at points a
// micrometre apart along every feed move, at the PGM's own pixel centres.
//
//   carve_reference [--step MM] [--tolerance UM] PICTURE.pgm TOOL FILE [TOOL FILE ...]
//
// TOOL is v<angle>:<diameter>, flat:<diameter> or ball:<diameter> (degrees,
// mm); the FILEs are read in order as the pieces of one job. Prints the share
// of cut pixels that agree, the removed volumes and the greatest depths, and
// exits 0 when at least 99 % agree within the tolerance (3 µm), the volumes
// within 1 % and the greatest depths within 5 µm; 1 when not; 2 on a usage
// error.
#include "dense_reference.h"

#include "gcode/job_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ketrun::testing::DenseCarver;
using ketrun::testing::DenseMap;
using ketrun::testing::DenseTool;

struct Picture {
    double origin_x = 0, origin_y = 0, pitch = 0;
    int width = 0, height = 0;
    std::vector<std::uint16_t> micrometres;  // row 0 lowest Y
};

// The whole text must be a number: from_chars stops at the m of 3mm, short of the end, and that is
// refused. It also reads inf and nan, which isfinite turns away.
std::optional<double> number(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<DenseTool> tool_of(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto diameter = number(text.substr(colon + 1));
    if (!diameter || *diameter <= 0)
        return std::nullopt;
    const std::string_view shape = text.substr(0, colon);
    if (shape == "flat" || shape == "ball")
        return DenseTool{shape[0] == 'f' ? 'f' : 'b', 0, *diameter};
    // v60:12.7 gives the angle 60 and the diameter 12.7. The angle must lie strictly between 0 and
    // 180, since the tool's height is a distance divided by tan(angle / 2), which is 0 at one end
    // and has no finite value at the other.
    const auto angle = shape.starts_with('v') ? number(shape.substr(1)) : std::nullopt;
    if (!angle || *angle <= 0 || *angle >= 180)
        return std::nullopt;
    return DenseTool{'v', *angle, *diameter};
}

// A P5 picture with maxval 65535 and this program's two comment lines.
std::optional<Picture> read_picture(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Picture picture;
    std::vector<std::string> fields;
    std::size_t at = 0;
    // Header lines are read until four words are found, such as P5, 640, 480 and 65535, and at
    // then stands on the first pixel byte. Comment lines must therefore come before the line that
    // completes the four.
    while (fields.size() < 4 && at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            return std::nullopt;
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        std::istringstream words(line);
        if (line.starts_with('#')) {
            std::string hash, key;
            words >> hash >> key;
            if (key == "origin_mm")
                words >> picture.origin_x >> picture.origin_y;
            else if (key == "resolution_mm")
                words >> picture.pitch;
            continue;
        }
        for (std::string word; words >> word;)
            fields.push_back(word);
    }
    // The pitch stays 0 when no resolution_mm line was found, and the picture is refused; a
    // missing origin_mm line leaves the origin at 0, 0.
    if (fields.size() != 4 || fields[0] != "P5" || fields[3] != "65535" || picture.pitch <= 0)
        return std::nullopt;
    picture.width = std::stoi(fields[1]);
    picture.height = std::stoi(fields[2]);
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    // Two bytes a pixel, so 640 x 480 needs exactly 614400. Data cut short or with bytes to spare
    // is refused, which also keeps the reads below within the text.
    if (bytes.size() - at != 2 * count)
        return std::nullopt;
    picture.micrometres.resize(count);
    for (int file_row = 0; file_row < picture.height; ++file_row)
        for (int column = 0; column < picture.width; ++column) {
            const std::size_t i = at + 2 * (static_cast<std::size_t>(file_row) * picture.width + column);
            // The high byte comes first: 0x01 0x2C is 300 um. Without the casts to unsigned char,
            // a byte from 0x80 up could be negative and spoil the value.
            const auto um = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
            // The file starts with the highest row and the map with the lowest Y, so with a height
            // of 3 file row 0 is stored as row 2.
            picture.micrometres[static_cast<std::size_t>(picture.height - 1 - file_row) * picture.width + column] = um;
        }
    return picture;
}

int usage()
{
    std::fputs("usage: carve_reference [--step MM] [--tolerance UM] PICTURE.pgm TOOL FILE [TOOL FILE ...]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    double step = 0.001, tolerance_um = 3;
    int arg = 1;
    for (; arg + 1 < argc && std::string_view(argv[arg]).starts_with("--"); arg += 2) {
        const auto value = number(argv[arg + 1]);
        if (!value || *value <= 0)
            return usage();
        if (std::string_view(argv[arg]) == "--step")
            step = *value;
        else if (std::string_view(argv[arg]) == "--tolerance")
            tolerance_um = *value;
        else
            return usage();
    }
    if (argc - arg < 3 || (argc - arg - 1) % 2 != 0)
        return usage();
    const std::optional<Picture> picture = read_picture(argv[arg]);
    if (!picture) {
        std::fprintf(stderr, "%s: not a carved PGM\n", argv[arg]);
        return 2;
    }
    ketrun::gcode::Job job;
    std::vector<DenseTool> tools;
    for (int i = arg + 1; i < argc; i += 2) {
        const auto tool = tool_of(argv[i]);
        if (!tool) {
            std::fprintf(stderr, "bad tool '%s'\n", argv[i]);
            return 2;
        }
        tools.push_back(*tool);
        // DenseCarver picks the tool by the move's piece index, so tools and pieces must grow
        // together and in the same order. The slot is main for each piece and plays no part in
        // that choice.
        job.pieces.push_back({ketrun::gcode::Slot::main, argv[i + 1], {}});
    }

    // The reference takes the picture's own grid, so index i below is the same pixel in both. The
    // carver keeps a reference to dense, which must outlive it.
    DenseMap dense(picture->origin_x, picture->origin_y, picture->pitch, picture->width, picture->height);
    DenseCarver carver(dense, tools, step);
    try {
        ketrun::gcode::read_job(job, carver);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }

    std::size_t cut = 0, agreeing = 0;
    double volume_pgm = 0, volume_ref = 0, worst = 0;
    std::uint16_t deepest_pgm = 0, deepest_ref = 0;
    for (std::size_t i = 0; i < picture->micrometres.size(); ++i) {
        // Brought to the PGM's whole micrometres and range: 0.1234 mm becomes 123, and anything
        // deeper than 65.535 mm becomes 65535.
        const double reference_um = std::clamp(std::round(dense.depth[i] * 1000), 0.0, 65535.0);
        const std::uint16_t ours = picture->micrometres[i];
        const auto theirs = static_cast<std::uint16_t>(reference_um);
        deepest_pgm = std::max(deepest_pgm, ours);
        deepest_ref = std::max(deepest_ref, theirs);
        volume_pgm += ours;
        volume_ref += theirs;
        // Pixels untouched in both are left out, or a large blank area would hide errors: 10 wrong
        // among 100 cut pixels is 90 % agreement, but 99 % if 900 blank ones counted.
        if (ours == 0 && theirs == 0)
            continue;
        ++cut;
        const double difference = std::abs(static_cast<double>(ours) - reference_um);
        worst = std::max(worst, difference);
        agreeing += difference <= tolerance_um;
    }
    const double area = picture->pitch * picture->pitch / 1000;  // mm² per pixel, and µm to mm
    volume_pgm *= area;
    volume_ref *= area;
    const double share = cut == 0 ? 1 : static_cast<double>(agreeing) / static_cast<double>(cut);
    // An empty reference cannot be the divisor: the error is then 0 if the PGM is empty too and
    // otherwise 1, which fails the 1 % limit.
    const double volume_error = volume_ref == 0 ? (volume_pgm == 0 ? 0 : 1) : std::abs(volume_pgm - volume_ref) / volume_ref;
    const int depth_error = std::abs(static_cast<int>(deepest_pgm) - static_cast<int>(deepest_ref));
    std::printf("grid              %d x %d pixels of %g mm, reference step %g mm\n", picture->width, picture->height,
                picture->pitch, step);
    std::printf("cut pixels        %zu, agreeing within %g um: %zu (%.3f %%), worst %g um\n", cut, tolerance_um, agreeing,
                100 * share, worst);
    std::printf("removed volume    PGM %.4f mm3, reference %.4f mm3 (%.4f %%)\n", volume_pgm, volume_ref, 100 * volume_error);
    std::printf("greatest depth    PGM %u um, reference %u um (%d um apart)\n", deepest_pgm, deepest_ref, depth_error);
    // The tolerance acts through the share alone; the volume and depth limits are fixed, and the
    // worst difference is printed but does not decide.
    const bool accepted = share >= 0.99 && volume_error <= 0.01 && depth_error <= 5;
    std::printf("%s\n", accepted ? "ACCEPTED" : "REJECTED");
    return accepted ? 0 : 1;
}
