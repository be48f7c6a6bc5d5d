// Reading Marlin's motion settings out of its M503 report: as Marlin prints
// it, as senders show it, with axes or commands missing, and with values
// Marlin would not take.
#include "gcode/marlin_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

// Marlin 2.1's own report, word for word (a default build).
const char* const marlin_own =
    "echo:; Linear Units:\n"
    "echo:  G21 ; (mm)\n"
    "echo:; Temperature Units:\n"
    "echo:  M149 C ; Units in Celsius\n"
    "echo:; Steps per unit:\n"
    "echo:  M92 X100.00 Y100.00 Z400.00 E93.00\n"
    "echo:; Max feedrates (units/s):\n"
    "echo:  M203 X50.00 Y50.00 Z10.00 E25.00\n"
    "echo:; Max Acceleration (units/s2):\n"
    "echo:  M201 X500.00 Y500.00 Z100.00 E10000.00\n"
    "echo:; Acceleration (units/s2) (P<print-accel> R<retract-accel> T<travel-accel>):\n"
    "echo:  M204 P600.00 R3000.00 T400.00\n"
    "echo:; Advanced (B<min_segment_time_us> S<min_feedrate> T<min_travel_feedrate> J<junc_dev>):\n"
    "echo:  M205 B10000.00 S0.00 T1.00 J0.02\n"
    "echo:; Home offset:\n"
    "echo:  M206 X0.00 Y0.00 Z0.00\n"
    "ok\n";

MarlinSettings router()
{
    MarlinSettings s;
    s.steps_per_mm = {100, 100, 400};
    s.max_feedrate = {50, 50, 10};
    s.max_acceleration = {500, 500, 100};
    s.print_acceleration = 600;
    s.travel_acceleration = 400;
    s.min_segment_time_us = 10000;
    s.min_travel_feedrate = 1;
    s.junction_deviation = 0.02;
    return s;
}

MarlinSettings defaults_with(void (*change)(MarlinSettings&))
{
    MarlinSettings s;
    change(s);
    return s;
}

struct ReportCase {
    const char* name;
    std::string text;
    MarlinSettings expected;
    int usable;
};

class MarlinReportReads : public ::testing::TestWithParam<ReportCase> {};

TEST_P(MarlinReportReads, TheSettingsItGives)
{
    const ReportCase& c = GetParam();
    const MarlinReport report = read_marlin_report(c.text);
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    ASSERT_TRUE(report.settings.has_value());
    EXPECT_EQ(*report.settings, c.expected);
    EXPECT_EQ(report.usable, c.usable);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, MarlinReportReads,
    ::testing::Values(
        ReportCase{"as_marlin_prints_it", marlin_own, router(), 16},
        // OctoPrint's terminal, Pronterface's and a plain copy without "echo:".
        ReportCase{"behind_senders_prefixes",
                   std::string("Send: M503\nRecv: echo:  M92 X100.00 Y100.00 Z400.00 E93.00\n"
                               ">>> M503\nSENDING:M503\n  M203 X50.00 Y50.00 Z10.00\n"
                               "[12:00:01] echo:  M201 X500.00 Y500.00 Z100.00\n") +
                       "echo:  M204 P600.00 R3000.00 T400.00\nM205 B10000 S0 T1 J0.02\n",
                   router(), 16},
        // Axes and commands left out keep Marlin's defaults.
        ReportCase{"missing_axes", "M203 X120\nM201 Z50\n",
                   defaults_with([](MarlinSettings& s) {
                       s.max_feedrate[0] = 120;
                       s.max_acceleration[2] = 50;
                   }),
                   2},
        // A build with classic jerk reports X Y Z jerk in M205, without J.
        ReportCase{"classic_jerk", "echo:  M205 B20000.00 S0.00 T0.00 X8.00 Y8.00 Z0.40 E5.00\n",
                   defaults_with([](MarlinSettings& s) { s.jerk = std::array<double, 3>{8, 8, 0.4}; }), 6},
        // Older Marlin's M204 S is both the print and the travel acceleration.
        ReportCase{"older_m204_s", "M204 S1200\n",
                   defaults_with([](MarlinSettings& s) { s.print_acceleration = s.travel_acceleration = 1200; }), 1},
        // In inch mode Marlin reports every value divided by 25.4.
        ReportCase{"inch_mode", "echo:  G20 ; (in)\necho:  M203 X2.00 Y2.00 Z0.50\n",
                   defaults_with([](MarlinSettings& s) { s.max_feedrate = {50.8, 50.8, 12.7}; }), 3},
        // Comments, other commands and look-alikes are passed over.
        ReportCase{"look_alikes_passed_over", "; M203 X1\nM2030 X1\nXM203 X1\nM206 X1\nM203 X99 ; M203 X1\n",
                   defaults_with([](MarlinSettings& s) { s.max_feedrate[0] = 99; }), 1}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    const char* text;
    std::vector<std::string> errors;
};

class MarlinReportRefuses : public ::testing::TestWithParam<BadCase> {};

// A value Marlin would not take is named with its line, and nothing is taken.
TEST_P(MarlinReportRefuses, NamesEachBadValue)
{
    const BadCase& c = GetParam();
    const MarlinReport report = read_marlin_report(c.text);
    EXPECT_FALSE(report.settings.has_value());
    EXPECT_EQ(report.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, MarlinReportRefuses,
    ::testing::Values(
        BadCase{"not_a_number", "M92 X80\nM203 X300 Yfast\n", {"line 2: M203 Y: \"fast\" is not a number"}},
        BadCase{"letter_without_a_value", "M201 X Y3000\n", {"line 1: M201 X: \"\" is not a number"}},
        BadCase{"zero_steps_and_negative_time", "M92 X0\nM205 B-1\n",
                {"line 1: M92 X: 0 must be more than 0", "line 2: M205 B: -1 must not be negative"}},
        BadCase{"junction_deviation_outside_marlins_range", "M205 J0.5\n",
                {"line 1: M205 J: 0.5 is outside the 0.01 to 0.3 Marlin takes"}},
        BadCase{"not_finite", "M203 Xinf\n", {"line 1: M203 X: \"inf\" is not a number"}}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

// A Grbl report or a printer.cfg holds nothing of Marlin's.
TEST(MarlinReport, OtherFirmwaresReportsGiveNothing)
{
    for (const char* text : {"$110=8000.000\n$120=500\n", "[printer]\nmax_velocity: 300\n", ""}) {
        const MarlinReport report = read_marlin_report(text);
        EXPECT_EQ(report.usable, 0) << text;
        EXPECT_FALSE(report.settings.has_value()) << text;
        EXPECT_TRUE(report.errors.empty()) << text;
    }
}

}  // namespace
}  // namespace ketrun::gcode
