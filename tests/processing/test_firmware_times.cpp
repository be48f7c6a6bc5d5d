// The time of a real F-Engrave job as Start writes it for a firmware, against
// what the firmware's own code takes to run that file: Klipper's host
// (klippy's toolhead in batch mode) and grblHAL's core built on a PC with its
// step timer simulated. The job is the radius-arc file alone and the V-carve
// job joined (MAIN, V-CLEAN, the tool change, CLEAN), at two machines each.
#include "gcode/klipper_config.h"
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
    if (std::string_view(c.profile) == "klipper")
        run.body.klipper = gcode::read_klipper_config(c.settings).settings;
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
    EXPECT_EQ(s.time_model, c.profile == std::string_view("klipper") ? "klipper" : "grblhal");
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
                      FirmwareCase{"grblhal_desktop_vcarve_joined", "grblhal", grblhal_desktop, true, 592.483581}),
    [](const ::testing::TestParamInfo<FirmwareCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ketrun
