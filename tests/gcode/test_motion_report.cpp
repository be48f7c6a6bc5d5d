/*
 * Feeds report texts to read_motion_report and checks the settings, the count of usable settings
 * and the messages for bad lines that come back. A report is laid over a base, a default
 * MotionSettings unless the test passes one. Where whole MotionSettings are compared, a field that
 * changes by mistake fails the test as well.
 */
#include "gcode/motion_report.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

// A real `$$` report of a Grbl 1.1 machine.
constexpr const char* grbl_report =
    "$0=10\n$1=255\n$2=0\n$3=0\n$4=0\n$5=0\n$6=0\n$10=1\n$11=0.020\n$12=0.002\n$13=0\n$20=0\n$21=0\n$22=0\n"
    "$23=0\n$24=25.000\n$25=500.000\n$26=250\n$27=1.000\n$30=10000\n$31=0\n$32=0\n$100=40.000\n$101=40.000\n"
    "$102=188.947\n$110=8000.000\n$111=8000.000\n$112=500.000\n$120=500.000\n$121=500.000\n$122=50.000\n"
    "$130=200.000\n$131=200.000\n$132=200.000\nok\n";

// Leaves steps_per_mm and idle_delay_ms at their defaults, so comparing with the result also
// catches a report that fills them in unasked.
MotionSettings settings(std::array<double, 3> rate, std::array<double, 3> acceleration, double deviation, double tolerance)
{
    MotionSettings s;
    s.max_rate = rate;
    s.acceleration = acceleration;
    s.junction_deviation = deviation;
    s.arc_tolerance = tolerance;
    return s;
}

const MotionSettings from_report = [] {
    MotionSettings s = settings({8000, 8000, 500}, {500, 500, 50}, 0.020, 0.002);
    s.steps_per_mm = {40, 40, 188.947};
    s.idle_delay_ms = 255;
    return s;
}();

// The text must hold bare line feeds: a \r\n in it would come out as \r\r\n when the end is \r\n.
std::string with_line_ends(std::string text, const std::string& end)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? end : std::string(1, c);
    return out;
}

TEST(MotionReport, ReadsGrblsReportWhateverTheLineEnds)
{
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        const MotionReport r = read_motion_report(with_line_ends(grbl_report, end));
        EXPECT_EQ(r.settings, from_report);
        // $1, $11, $12 and the three axes each of $100, $110 and $120 make twelve. The others,
        // such as $130, are neither counted nor named as bad.
        EXPECT_EQ(r.usable, 12);
        EXPECT_TRUE(r.bad_lines.empty());
    }
}

TEST(MotionReport, ReadsTheSettingWhereverItStandsOnTheLine)
{
    // A value ends at a space or tab, so 300 and 20.000 are read although text follows. The echoed
    // $$ must not stop the search for a setting further along.
    const std::string text =
        "[10:02:11] < $110=1200.5\n"
        "<$111=900\n"
        "   $112=300 (z max rate, mm/min)\n"
        "> $$ $120=15\n"      // the command echoed, then the setting
        "$121=20.000\tok\n"
        "last line $122=2.5";  // no line end
    const MotionReport r = read_motion_report(text);
    EXPECT_EQ(r.settings.max_rate, (std::array<double, 3>{1200.5, 900, 300}));
    EXPECT_EQ(r.settings.acceleration, (std::array<double, 3>{15, 20, 2.5}));
    EXPECT_EQ(r.usable, 6);
    EXPECT_TRUE(r.bad_lines.empty());
}

TEST(MotionReport, KeepsTheBaseWhereTheReportSaysNothing)
{
    const MotionSettings base = settings({1, 2, 3}, {4, 5, 6}, 0.5, 0.25);
    // $111 is the second axis, so only the 2 becomes 700, and $12 turns 0.25 into 0.01. The count
    // leaves out what the base filled in.
    const MotionReport r = read_motion_report("$111=700\r\n$12=0.01\r\nok\r\n", base);
    EXPECT_EQ(r.settings, settings({1, 700, 3}, {4, 5, 6}, 0.5, 0.01));
    EXPECT_EQ(r.usable, 2);
}

// The steps per millimetre come as a set: an axis the report leaves out is
// the base's, or Grbl's factory 250 where the base has none. Without them
// and without $1 the settings have neither.
TEST(MotionReport, StepsPerMillimetreAndIdleDelay)
{
    struct Case {
        const char* text;
        std::optional<std::array<double, 3>> base_steps;
        std::optional<std::array<double, 3>> steps;
        std::optional<int> idle;
        int usable;
    };
    const std::array<double, 3> base{80, 80, 400};
    for (const Case& c : {
             Case{"$100=40\n$101=41\n$102=188.947\n$1=25\n", std::nullopt, std::array<double, 3>{40, 41, 188.947}, 25, 4},
             Case{"$101=40\n", std::nullopt, std::array<double, 3>{250, 40, 250}, std::nullopt, 1},
             Case{"$101=40\n", base, std::array<double, 3>{80, 40, 400}, std::nullopt, 1},
             Case{"$110=100\n", base, base, std::nullopt, 1},
             Case{"$1=0\n", std::nullopt, std::nullopt, 0, 1},
             Case{"$1=255.000\n", std::nullopt, std::nullopt, 255, 1},
             Case{"$110=100\n", std::nullopt, std::nullopt, std::nullopt, 1},
         }) {
        MotionSettings start;
        start.steps_per_mm = c.base_steps;
        const MotionReport r = read_motion_report(c.text, start);
        EXPECT_EQ(r.settings.steps_per_mm, c.steps) << c.text;
        EXPECT_EQ(r.settings.idle_delay_ms, c.idle) << c.text;
        // Axes filled in from the base or the factory value do not count: $101=40 alone yields
        // three steps values and a count of 1.
        EXPECT_EQ(r.usable, c.usable) << c.text;
        EXPECT_TRUE(r.bad_lines.empty()) << c.text;
    }
}

TEST(MotionReport, CountsASettingGivenTwiceOnceAndTakesTheLast)
{
    const MotionReport r = read_motion_report("$110=100\n$110=200\n");
    EXPECT_EQ(r.settings.max_rate[0], 200);
    EXPECT_EQ(r.usable, 1);
}

TEST(MotionReport, NamesEveryBadValueAndKeepsWhatWasThere)
{
    // 1e999 is too large for a double and is reported as not finite, while a leading plus makes +5
    // no number at all. $1 has its own range message, even for -1.
    const std::string text =
        "$110=fast\n"        // 1
        "$111=\n"            // 2
        "$112=12abc\n"       // 3
        "$120=0\n"           // 4
        "$121=-3\n"          // 5
        "$122=inf\n"         // 6
        "$11=-0.01\n"        // 7
        "$12=nan\n"          // 8
        "$11=0\n"            // 9: no deviation is a setting Grbl takes
        "$12=1e999\n"        // 10
        "$110=+5\n"          // 11
        "$100=0\n"           // 12
        "$102=-40\n"         // 13
        "$1=256\n"           // 14: Grbl keeps $1 in a byte
        "$1=2.5\n"           // 15
        "$1=-1\n";           // 16
    const MotionReport r = read_motion_report(text);
    const std::vector<std::string> expected{
        "line 1: $110=fast: not a number",     "line 2: $111=: not a number",        "line 3: $112=12abc: not a number",
        "line 4: $120=0: must be more than 0", "line 5: $121=-3: must be more than 0", "line 6: $122=inf: not finite",
        "line 7: $11=-0.01: must not be negative", "line 8: $12=nan: not finite",    "line 10: $12=1e999: not finite",
        "line 11: $110=+5: not a number",      "line 12: $100=0: must be more than 0",
        "line 13: $102=-40: must be more than 0", "line 14: $1=256: must be a whole number from 0 to 255",
        "line 15: $1=2.5: must be a whole number from 0 to 255", "line 16: $1=-1: must be a whole number from 0 to 255"};
    EXPECT_EQ(r.bad_lines, expected);
    MotionSettings kept;
    kept.junction_deviation = 0;
    EXPECT_EQ(r.settings, kept);
    EXPECT_EQ(r.usable, 1);
}

TEST(MotionReport, IgnoresEverythingElse)
{
    // A setting's number must match as a whole: $1100 begins with $110 and $1 but is neither. A
    // bad value such as fast is reported only for a setting that is read.
    const std::string text =
        "Grbl 1.1h ['$' for help]\n"
        "$N0=G20\n"              // a start-up block, not a setting
        "$1100=5\n$113=9\n$130=fast\n$0=x\n"  // settings we don't read, good or bad
        "$ 110=5\n$110 =5\n$=5\n$$\n"         // not a setting at all
        "error:3\n\n\x01\xff garbage $\n";
    const MotionReport r = read_motion_report(text);
    EXPECT_EQ(r.settings, MotionSettings{});
    EXPECT_EQ(r.usable, 0);
    EXPECT_TRUE(r.bad_lines.empty());
    EXPECT_EQ(read_motion_report("").usable, 0);
}

TEST(MotionReport, CountsLinesAcrossMixedLineEnds)
{
    const MotionReport r = read_motion_report("a\r\nb\rc\n\r\n$110=x\n");
    ASSERT_EQ(r.bad_lines.size(), 1u);
    EXPECT_EQ(r.bad_lines[0], "line 5: $110=x: not a number");
}

}  // namespace
}  // namespace ketrun::gcode
