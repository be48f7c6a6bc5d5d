// ketrun-cli --carve-map, run as a process: the PGM it writes (header, the
// depth in micrometres, rows from the highest Y down, the origin of the
// bottom-left pixel), the tools it takes, and its usage errors.
#include "cli/cli_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ketrun::testing {
namespace {

struct Pgm {
    std::string origin, resolution;
    int width = 0, height = 0, maxval = 0;
    std::vector<std::uint16_t> depth;  // row 0 at the top (the highest Y)
    std::uint16_t at(int column, int row) const { return depth.at(static_cast<std::size_t>(row * width + column)); }
};

Pgm read_pgm(const std::string& bytes)
{
    Pgm pgm;
    std::istringstream in(bytes);
    std::string magic, line;
    std::getline(in, magic);
    EXPECT_EQ(magic, "P5");
    std::getline(in, pgm.origin);
    std::getline(in, pgm.resolution);
    in >> pgm.width >> pgm.height >> pgm.maxval;
    in.get();
    for (int i = 0; i < pgm.width * pgm.height; ++i) {
        const int high = in.get(), low = in.get();
        pgm.depth.push_back(static_cast<std::uint16_t>(high << 8 | low));
    }
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.peek(), EOF);
    return pgm;
}

class CarveMapCli : public ::testing::Test {
protected:
    CliResult run(const std::vector<std::string>& args) { return run_cli(args, work.path(), capture.path()); }
    TempFolder work, capture;
};

// A 1 mm deep groove along X at Y 0 with a 2 mm end mill, and a plunge 0.5 mm
// deep at X 0 Y 4: at a 0.5 mm pitch the plunge's disc lies in the top rows.
TEST_F(CarveMapCli, WritesTheDepthInMicrometresFromTheHighestYDown)
{
    write_file(work / "m.ngc", "G21 G90\nG0 Z1\nM3\nG1 Z-1 F100\nG1 X10\nG0 Z1\nG0 X0 Y4\nG1 Z-0.5\nG0 Z1\n");
    const CliResult result = run({"--carve-map", "map.pgm", "--resolution", "0.5", "--tool", "MAIN=flat:2", "m.ngc"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("MAIN: Flat 2 mm (as chosen)"), std::string::npos) << result.out;
    EXPECT_EQ(work.names(), (std::set<std::string>{"m.ngc", "map.pgm"}));  // and no G-code
    const Pgm pgm = read_pgm(read_file(work / "map.pgm"));
    EXPECT_EQ(pgm.maxval, 65535);
    EXPECT_EQ(pgm.resolution, "# resolution_mm 0.5");
    // The cut reaches 1 mm beyond the path: X -1 to 11, Y -1 to 5; pixel centres on the half millimetre grid.
    ASSERT_EQ(pgm.origin.rfind("# origin_mm ", 0), 0u) << pgm.origin;
    std::istringstream origin(pgm.origin.substr(12));
    double x0 = 0, y0 = 0;
    origin >> x0 >> y0;
    EXPECT_LE(x0, -0.5);
    EXPECT_LE(y0, -0.5);
    const auto column = [&](double x) { return static_cast<int>(std::lround((x - x0) / 0.5)); };
    const auto row = [&](double y) { return pgm.height - 1 - static_cast<int>(std::lround((y - y0) / 0.5)); };
    EXPECT_EQ(pgm.at(column(5), row(0)), 1000);
    EXPECT_EQ(pgm.at(column(5), row(0.5)), 1000);
    EXPECT_EQ(pgm.at(column(5), row(2)), 0);
    EXPECT_EQ(pgm.at(column(0), row(4)), 500);
    EXPECT_EQ(pgm.at(column(0.5), row(4.5)), 500);
    EXPECT_EQ(pgm.at(column(5), row(4)), 0);
    EXPECT_LT(row(4), row(0));  // the higher Y in the earlier row
}

TEST_F(CarveMapCli, TakesTheToolsFromTheFEngraveHeaders)
{
    write_file(work / "m.ngc", "(fengrave_set units mm )\n(fengrave_set bit_shape VBIT )\n(fengrave_set v_bit_angle 90 )\n"
                               "(fengrave_set v_bit_dia 6 )\nG21\nM3\nG0 X0 Y0\nG1 Z-1 F100\nG1 X10\n");
    const CliResult result = run({"--carve-map", "map.pgm", "--resolution", "0.25", "m.ngc"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("MAIN: V-bit 90°, 6 mm (from its header)"), std::string::npos) << result.out;
    const Pgm pgm = read_pgm(read_file(work / "map.pgm"));
    // A 90° V groove 1 mm deep is 2 mm wide: 9 pixels of 0.25 mm across.
    int cut_rows = 0;
    for (int r = 0; r < pgm.height; ++r)
        cut_rows += pgm.at(pgm.width / 2, r) > 0;
    EXPECT_EQ(cut_rows, 7);  // the edges, at ±1 mm, are at depth 0
}

struct CarveUsage {
    const char* name;
    std::vector<std::string> args;
    std::string err_has;
};

class CarveMapUsage : public CarveMapCli, public ::testing::WithParamInterface<CarveUsage> {};

TEST_P(CarveMapUsage, IsRefusedWithAClearMessage)
{
    write_file(work / "m.ngc", "G1 X1 Z-1 F10\n");
    const CliResult result = run(GetParam().args);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(GetParam().err_has), std::string::npos) << result.err;
    EXPECT_EQ(work.names(), std::set<std::string>{"m.ngc"});
}

const std::vector<CarveUsage> usage_cases = {
    {"bad_tool", {"--carve-map", "o.pgm", "--tool", "MAIN=v200:3", "m.ngc"}, "ketrun-cli: --tool MAIN: bad tool 'v200:3'"},
    {"bad_slot", {"--carve-map", "o.pgm", "--tool", "START=flat:3", "m.ngc"}, "SLOT one of MAIN, V-CLEAN, CLEAN: 'START=flat:3'"},
    {"no_slot", {"--carve-map", "o.pgm", "--tool", "flat:3", "m.ngc"}, "--tool takes SLOT=TOOL"},
    {"resolution_zero", {"--carve-map", "o.pgm", "--resolution", "0", "m.ngc"}, "'0' is not above zero"},
    {"resolution_word", {"--carve-map", "o.pgm", "--resolution", "fine", "m.ngc"}, "'fine' is not a number"},
    {"tool_without_map", {"--tool", "MAIN=flat:3", "m.ngc"}, "--resolution and --tool go with --carve-map"},
    {"map_and_summary", {"--carve-map", "o.pgm", "--summary", "m.ngc"}, "--carve-map doesn't go with --summary"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CarveMapUsage, ::testing::ValuesIn(usage_cases),
                         [](const ::testing::TestParamInfo<CarveUsage>& info) { return info.param.name; });

}  // namespace
}  // namespace ketrun::testing
