// The time of a real F-Engrave job as Start writes it for a firmware, against
// what the firmware's own code takes to run that file: Klipper's host
// (klippy's toolhead in batch mode), grblHAL's core built on a PC with its
// step timer simulated, and Marlin 2 (bugfix-2.1.x of January 2023, its
// default configuration, built for a PC on a virtual clock, fed as fast as it
// takes lines). The job is the radius-arc file alone and the V-carve
// job joined (MAIN, V-CLEAN, the tool change, CLEAN), at two machines each.
#include "gcode/klipper_config.h"
#include "gcode/marlin_report.h"
#include "gcode/motion_report.h"
#include "gcode/summary.h"
#include "processing/run_jobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ketrun {
namespace {

namespace fs = std::filesystem;

const fs::path samples = KETRUN_FENGRAVE_SAMPLES;
const fs::path vcarve = KETRUN_VCARVE_SAMPLE;

const char* const klipper_router =
    "[printer]\nmax_velocity: 50\nmax_accel: 500\nmax_z_velocity: 10\nmax_z_accel: 100\n"
    "square_corner_velocity: 5\nminimum_cruise_ratio: 0.5\n[gcode_arcs]\nresolution: 1.0\n";
const char* const klipper_fast =
    "[printer]\nmax_velocity: 300\nmax_accel: 3000\nmax_z_velocity: 25\nmax_z_accel: 300\n"
    "square_corner_velocity: 5\nminimum_cruise_ratio: 0.5\n[gcode_arcs]\nresolution: 0.1\n";
// grblHAL's defaults (its config.h) and a desktop machine.
const char* const grblhal_defaults =
    "$100=250\n$101=250\n$102=250\n$110=500\n$111=500\n$112=500\n$120=10\n$121=10\n$122=10\n$11=0.01\n$12=0.002\n$1=25\n";
const char* const grblhal_desktop =
    "$100=800\n$101=800\n$102=800\n$110=3000\n$111=3000\n$112=1000\n$120=200\n$121=200\n$122=100\n$11=0.01\n"
    "$12=0.002\n$1=25\n";

// Marlin's default configuration, a slow router, and the router built with
// classic jerk, as M503 reports them.
const char* const marlin_defaults =
    "echo:; Steps per unit:\necho:  M92 X80.00 Y80.00 Z400.00 E500.00\necho:  M203 X300.00 Y300.00 Z5.00 E25.00\n"
    "echo:  M201 X3000.00 Y3000.00 Z100.00 E10000.00\necho:  M204 P3000.00 R3000.00 T3000.00\n"
    "echo:  M205 B20000.00 S0.00 T0.00 J0.013\n";
const char* const marlin_router = "M92 X100 Y100 Z400\nM203 X50 Y50 Z10\nM201 X500 Y500 Z100\nM204 P500 R500 T500\n"
                                  "M205 B20000 S0 T0 J0.02\n";
const char* const marlin_router_jerk = "M92 X100 Y100 Z400\nM203 X50 Y50 Z10\nM201 X500 Y500 Z100\n"
                                       "M204 P500 R500 T500\nM205 B20000 S0 T0 X8 Y8 Z0.4\n";

struct FirmwareCase {
    const char* name;
    const char* profile;
    const char* settings;  // printer.cfg or $$, as the user gives it
    bool joined;           // the V-carve job joined, else the radius-arc file
    double seconds;        // the firmware's own
};

class FirmwareTimes : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(FirmwareTimes, WithinATenthOfAPercentOfTheFirmwaresOwn)
{
    const FirmwareCase& c = GetParam();
    RunSnapshot run;
    run.machine = gcode::find_machine_profile(c.profile);
    ASSERT_NE(run.machine, nullptr);
    const std::string_view profile = c.profile;
    if (profile == "klipper")
        run.body.klipper = gcode::read_klipper_config(c.settings).settings;
    else if (profile == "marlin")
        run.body.marlin = gcode::read_marlin_report(c.settings).settings;
    else
        run.body.motion = gcode::read_motion_report(c.settings).settings;
    run.extension = "gcode";
    if (c.joined) {
        run.main = vcarve / "text.ngc";
        run.vclean = vcarve / "text_v_clean.ngc";
        run.clean = vcarve / "text_clean.ngc";
    } else {
        run.main = samples / "mm_arcs_radius.ngc";
    }
    const gcode::JobSummary s = gcode::summarize_job(run_jobs(run).front());
    EXPECT_EQ(s.time_model, profile);
    EXPECT_NEAR(s.time, c.seconds, c.seconds * 0.001);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, FirmwareTimes,
    ::testing::Values(FirmwareCase{"klipper_router_radius_arcs", "klipper", klipper_router, false, 297.228408},
                      FirmwareCase{"klipper_router_vcarve_joined", "klipper", klipper_router, true, 599.439241},
                      FirmwareCase{"klipper_fast_radius_arcs", "klipper", klipper_fast, false, 288.237250},
                      FirmwareCase{"klipper_fast_vcarve_joined", "klipper", klipper_fast, true, 575.533121},
                      FirmwareCase{"grblhal_defaults_radius_arcs", "grblhal", grblhal_defaults, false, 342.469117},
                      FirmwareCase{"grblhal_defaults_vcarve_joined", "grblhal", grblhal_defaults, true, 697.159374},
                      FirmwareCase{"grblhal_desktop_radius_arcs", "grblhal", grblhal_desktop, false, 296.149543},
                      FirmwareCase{"grblhal_desktop_vcarve_joined", "grblhal", grblhal_desktop, true, 592.483581},
                      FirmwareCase{"marlin_defaults_radius_arcs", "marlin", marlin_defaults, false, 298.843592},
                      FirmwareCase{"marlin_defaults_vcarve_joined", "marlin", marlin_defaults, true, 617.541918},
                      FirmwareCase{"marlin_router_radius_arcs", "marlin", marlin_router, false, 296.647950},
                      FirmwareCase{"marlin_router_vcarve_joined", "marlin", marlin_router, true, 597.755216},
                      FirmwareCase{"marlin_jerk_radius_arcs", "marlin", marlin_router_jerk, false, 296.522181},
                      FirmwareCase{"marlin_jerk_vcarve_joined", "marlin", marlin_router_jerk, true, 597.429708}),
    [](const ::testing::TestParamInfo<FirmwareCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ketrun
