// Arcs a firmware can read: an R arc is written with its centre, the arc
// LinuxCNC makes of it (the sign of R chooses the long or the short way); an
// arc under G91 with absolute coordinates between G90 and G91. A line LinuxCNC
// refuses is left for the check.
#include "processing/rewrite_cases.h"

namespace ketrun::testing {
namespace {

std::string radius_entry(int arcs)
{
    return "Fitted for Klipper: wrote " + std::to_string(arcs) + (arcs == 1 ? " radius arc (R)" : " radius arcs (R)") +
           " with its centre (I J), as Klipper has no R arcs\n";
}

const std::vector<RewriteCase> radius_cases = {
    // From (0,0) to (10,0), R5: the half circle about (5,0).
    {"short_way", "G0 X0 Y0\nG2 X10 Y0 R5 F100\n", "G0 X0 Y0\nG2 X10 Y0 I5.0000 J0.0000 F100\n", {radius_entry(1)}},
    // Counter-clockwise from (0,0) to (10,10): R10 turns 90° about (0,10),
    // R-10 turns 270° about (10,0).
    {"positive_r_the_short_way", "G0 X0 Y0\nG3 X10 Y10 R10 F100\n", "G0 X0 Y0\nG3 X10 Y10 I0.0000 J10.0000 F100\n",
     {radius_entry(1)}},
    {"negative_r_the_long_way", "G0 X0 Y0\nG3 X10 Y10 R-10 F100\n", "G0 X0 Y0\nG3 X10 Y10 I10.0000 J0.0000 F100\n",
     {radius_entry(1)}},
    // The same arc modally, in the ZX and YZ planes, from a computed radius.
    {"modal_planes_and_values",
     "G0 X0 Y0 Z0\nG2 X10 R5 F100\nX20 R5\nG18 G2 X30 Z0 R5\n#1 = 5\nG19 G3 Y10 Z0 R#1\n",
     "G0 X0 Y0 Z0\nG2 X10 I5.0000 J0.0000 F100\nX20 I5.0000 J0.0000\nG18 G2 X30 Z0 K0.0000 I5.0000\n#1 = 5\n"
     "G19 G3 Y10 Z0 J5.0000 K0.0000\n",
     {radius_entry(4)}},
    // In inches where the firmware takes them: the centre in inches.
    {"inches", "G20 G0 X0 Y0\nG2 X1 Y0 R0.5 F10\n", "G20 G0 X0 Y0\nG2 X1 Y0 I0.50000 J0.00000 F10\n", {radius_entry(1)}},
    // LinuxCNC refuses a full circle and a radius too short for the chord:
    // nothing to write, the check names the line.
    {"full_circle_left", "G0 X0 Y0\nG2 X0 Y0 R5 F100\n", "G0 X0 Y0\nG2 X0 Y0 R5 F100\n", {}},
    {"radius_too_small_left", "G0 X0 Y0\nG2 X10 Y0 R2 F100\n", "G0 X0 Y0\nG2 X10 Y0 R2 F100\n", {}},
    {"centre_arcs_stay", "G0 X0 Y0\nG2 X10 Y0 I5 J0 F100\n", "G0 X0 Y0\nG2 X10 Y0 I5 J0 F100\n", {}},
};

class RadiusArcs : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RadiusArcs, WrittenWithTheirCentre)
{
    expect_rewrite(only(profile("klipper"), gcode::Fit::radius_arcs), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lines, RadiusArcs, ::testing::ValuesIn(radius_cases), rewrite_case_name);

// The moves a text makes, without the lines they come from.
std::string moves_without_lines(const std::string& program)
{
    std::istringstream trace(moves_in(program));
    std::string moves, line;
    while (std::getline(trace, line)) {
        std::istringstream words(line);
        std::string source, kind, rest;
        words >> source >> kind;
        std::getline(words, rest);
        moves += kind + rest + "\n";
    }
    return moves;
}

TEST(RelativeArcs, WrittenAbsoluteBetweenG90AndG91)
{
    const std::string input = "G0 X1 Y1\nG91\nG2 X10 Y0 I5 J0 F100\nG3 X-10 Y0 I-5 J0\nG1 X1\nG91 G2 X10 I5\n";
    MachineFitter fitter(only(profile("klipper"), gcode::Fit::relative_arcs), ";");
    const std::string fitted = lf_text(fitter.fit_text(input, "MAIN", true));
    EXPECT_EQ(fitted, "G0 X1 Y1\nG91\nG90\nG2 X11.0000 Y1.0000 I5 J0 F100\nG91\nG90\nG3 X1.0000 Y1.0000 I-5 J0\nG91\n"
                      "G1 X1\nG90 G2 X12.0000 I5\nG91\n");
    EXPECT_EQ(moves_without_lines(fitted), moves_without_lines(input));
    EXPECT_EQ(fit_entries("Klipper", fitter.counts()),
              std::vector<std::string>{"Fitted for Klipper: wrote 3 arcs under G91 with absolute coordinates between "
                                       "G90 and G91, as Klipper has no arcs in G91\n"});
}

}  // namespace
}  // namespace ketrun::testing
