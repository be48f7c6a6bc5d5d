/*
 * Runs carve_job from end to end and checks the tool chosen for each piece, the messages that
 * explain the choice, and the depth map that results. Jobs are lists of pieces, built from text in
 * memory or from files on disk, and the expected tools follow the order of that list. A piece may
 * take its tool, or part of it, from another piece, so the order and the slots matter as much as
 * the G-code. The remaining tests cover the limits: a map too wide, a job that cuts nothing, bad
 * input and cancellation.
 */
#include "carving/carve_job.h"

#include "carving_job.h"
#include "files/errors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace ketrun::carving {
namespace {

using gcode::Slot;

// Each piece gets an empty path and carries its program as text, so no file is needed. Pieces keep
// the order given, which is the index used for piece_tools.
gcode::Job text_job(std::initializer_list<std::pair<Slot, std::string>> pieces)
{
    gcode::Job job;
    for (const auto& [slot, text] : pieces)
        job.pieces.push_back({slot, {}, text});
    return job;
}

// Both values go into the header exactly as written. The diameter is in inches, so "0.25" is
// expected back as 0.25 x 25.4 = 6.35 mm.
const std::string vbit_header(const std::string& angle, const std::string& diameter_in)
{
    return "(fengrave_set units      in )\n(fengrave_set bit_shape   VBIT )\n(fengrave_set v_bit_angle " + angle +
           " )\n(fengrave_set v_bit_dia   " + diameter_in + " )\n";
}
// Names an angle but no diameter, which forces carve_job to find the diameter elsewhere.
const std::string vclean_header = "( on using a v-bit with a)\n( angle of 60.0000 Degrees)\n";
const std::string groove = "G21\nG0 X0 Y0 Z1\nG1 Z-0.5 F100\nG1 X5\n";

#ifdef KETRUN_VCARVE_SAMPLE
// F-Engrave's V-carve job as the three files it saves, read as one job.
gcode::Job vcarve_job()
{
    const std::filesystem::path sample = KETRUN_VCARVE_SAMPLE;
    gcode::Job job;
    // The expected tools are listed in this same order. These pieces have a path and no text, so
    // they are read from disk.
    job.pieces.push_back({Slot::main, sample / "text.ngc", {}});
    job.pieces.push_back({Slot::vclean, sample / "text_v_clean.ngc", {}});
    job.pieces.push_back({Slot::clean, sample / "text_clean.ngc", {}});
    return job;
}

TEST(CarveJob, ARealVCarveJobIsCutWithTheToolsItsHeadersName)
{
    const CarveResult result = carve_job(vcarve_job(), {}, 0.2);
    ASSERT_FALSE(result.cancelled);
    // V-CLEAN's diameter is borrowed from MAIN, whose bit has the same angle. The flat tool still
    // holds 60 as its angle, although its message gives only the diameter.
    EXPECT_EQ(result.piece_tools, (std::vector<Tool>{{ToolKind::vbit, 60, 12.7}, {ToolKind::vbit, 60, 12.7},
                                                     {ToolKind::flat, 60, 3.175}}));
    EXPECT_EQ(result.messages, (std::vector<std::string>{
                                   "MAIN: V-bit 60\xC2\xB0, 12.7 mm (from its header)",
                                   "V-CLEAN: V-bit 60\xC2\xB0, 12.7 mm (the angle from its header, the diameter MAIN's)",
                                   "CLEAN: Flat 3.175 mm (from its header)",
                               }));
    EXPECT_EQ(result.warnings.total(), 0u);
    // Cut no deeper than the job's depth limit, 0.03 in.
    EXPECT_NEAR(result.map.max_depth(), 0.762, 1e-4);

    // The dense reference, each piece with the tool the headers name.
    const testing::DenseTool v{'v', 60, 12.7}, flat{'f', 0, 3.175};
    const Grid& g = result.map.grid();
    // The reference takes over the result's own grid, so a column and row mean the same spot in
    // both maps.
    testing::DenseMap dense(g.origin_x, g.origin_y, g.pitch, static_cast<int>(g.width), static_cast<int>(g.height));
    testing::DenseCarver stamper(dense, {v, v, flat}, 0.001);
    // The job is built and read a second time, with the stamper receiving the moves in place of
    // the carver.
    gcode::read_job(vcarve_job(), stamper);
    std::size_t cut = 0, agreeing = 0;
    for (std::uint32_t row = 0; row < g.height; ++row)
        for (std::uint32_t column = 0; column < g.width; ++column) {
            const double ours = result.map.depth(column, row), reference = dense.at(static_cast<int>(column), static_cast<int>(row));
            // The reference stamps the tool at separate points and can miss the lowest one, so the
            // carver may be deeper but not shallower, rounding aside.
            EXPECT_GE(ours, reference - 1e-5);
            // Pixels untouched in both maps are left out, or they would raise the share that
            // agrees.
            if (ours > 0 || reference > 0) {
                ++cut;
                // The comparison adds 1 when the carver is at most 0.002 mm deeper than the
                // reference, otherwise 0.
                agreeing += ours - reference <= 0.002;
            }
        }
    // Without a fair number of cut pixels the share below would prove little.
    EXPECT_GT(cut, 1000u);
    EXPECT_GE(static_cast<double>(agreeing) / static_cast<double>(cut), 0.999);
}
#endif

TEST(CarveJob, ChosenToolsComeFirstThenHeadersThenTheDefault)
{
    const gcode::Job job = text_job({{Slot::main, vbit_header("90", "0.25") + groove},
                                     {Slot::vclean, vclean_header + groove},
                                     {Slot::clean, groove}});
    const Tool ball{ToolKind::ball, 60, 2};
    struct Case {
        // May be shorter than the list of pieces. A missing entry and a nullopt both leave the
        // piece to its header or the default.
        std::vector<std::optional<Tool>> chosen;
        std::vector<Tool> tools;
        std::vector<std::string> messages;
    };
    // In the first case V-CLEAN wants 60° while MAIN's bit is 90°, so MAIN's 6.35 mm is not
    // borrowed and 12.7 mm is assumed.
    const std::vector<Case> cases = {
        {{},
         {{ToolKind::vbit, 90, 6.35}, {ToolKind::vbit, 60, 12.7}, default_tool()},
         {"MAIN: V-bit 90\xC2\xB0, 6.35 mm (from its header)",
          "V-CLEAN: V-bit 60\xC2\xB0, 12.7 mm (the angle from its header, the diameter assumed)",
          "CLEAN: V-bit 60\xC2\xB0, 12.7 mm (no tool named: the default)"}},
        {{std::nullopt, std::nullopt, ball},
         {{ToolKind::vbit, 90, 6.35}, {ToolKind::vbit, 60, 12.7}, ball},
         {"MAIN: V-bit 90\xC2\xB0, 6.35 mm (from its header)",
          "V-CLEAN: V-bit 60\xC2\xB0, 12.7 mm (the angle from its header, the diameter assumed)",
          "CLEAN: Ball 2 mm (as chosen)"}},
        // The user's 60° V-bit in MAIN gives V-CLEAN its diameter.
        {{Tool{ToolKind::vbit, 60, 3}},
         {{ToolKind::vbit, 60, 3}, {ToolKind::vbit, 60, 3}, default_tool()},
         {"MAIN: V-bit 60\xC2\xB0, 3 mm (as chosen)",
          "V-CLEAN: V-bit 60\xC2\xB0, 3 mm (the angle from its header, the diameter MAIN's)",
          "CLEAN: V-bit 60\xC2\xB0, 12.7 mm (no tool named: the default)"}},
    };
    for (const Case& c : cases) {
        const CarveResult result = carve_job(job, c.chosen, 0.1);
        EXPECT_EQ(result.piece_tools, c.tools);
        EXPECT_EQ(result.messages, c.messages);
    }
}

// The tool-change block runs with the bit still in the spindle.
TEST(CarveJob, AToolChangeBlockCutsWithTheToolBeforeIt)
{
    // The middle piece has a feed move of its own and no header, so it needs a tool to cut with.
    const gcode::Job job = text_job({{Slot::main, vbit_header("90", "0.25") + groove},
                                     {Slot::toolchange, "G1 X6 Y1\nM0\n"},
                                     {Slot::clean, "( on using a bit with a )\n( Diameter of 3.0000 mm)\n" + groove}});
    const CarveResult result = carve_job(job, {}, 0.1);
    EXPECT_EQ(result.piece_tools[1], (Tool{ToolKind::vbit, 90, 6.35}));
    // The carried tool ends with the change: CLEAN follows its own header.
    EXPECT_EQ(result.piece_tools[2], (Tool{ToolKind::flat, 60, 3}));
    EXPECT_EQ(result.messages[1], "TOOLCHANGE: V-bit 90\xC2\xB0, 6.35 mm (the tool before the change)");
}

TEST(CarveJob, AMapTooWideIsCarvedCoarserAndSaysSo)
{
    // At 0.1 mm, 2000 mm would need about 20000 columns. A pitch of 0.25 mm still gives 8003,
    // because the default V-bit reaches 0.058 mm past both ends, so the next micrometre, 0.251, is
    // used. Centres then run from -1 to 7969 times the pitch, which makes 7971.
    const CarveResult result = carve_job(text_job({{Slot::main, "G21 G0 X0 Y0\nG1 Z-0.1 F100\nG1 X2000\n"}}), {}, 0.1);
    // The note on the grid comes after the messages about tools.
    EXPECT_EQ(result.messages.back(),
              "At 0.1 mm the depth map would have more than 8000 pixels a side; carved at 0.251 mm (7971 x 3 pixels)");
    EXPECT_EQ(result.map.width(), 7971u);
    // A row of centres lies on Y 0, right under the tip, so the full depth shows even at the
    // coarser pitch.
    EXPECT_NEAR(result.map.max_depth(), 0.1, 1e-6);
}

TEST(CarveJob, AJobThatCutsNothingGivesOneUntouchedPixel)
{
    const CarveResult result = carve_job(text_job({{Slot::main, "G0 X0 Y0 Z1\nG1 X5 F100\n"}}), {}, 0.1);
    // This message stands alone: no tool is reported for a job that cuts nothing.
    EXPECT_EQ(result.messages, (std::vector<std::string>{"Nothing in the job cuts below Z 0"}));
    EXPECT_EQ(result.map.width(), 1u);
    EXPECT_EQ(result.map.height(), 1u);
    EXPECT_EQ(result.map.max_depth(), 0.0f);
    // The G1 above the surface still counts as a feed move; the G0 does not.
    EXPECT_EQ(result.feed_moves, 1u);
}

TEST(CarveJob, RefusesWhatItCantCarve)
{
    const gcode::Job job = text_job({{Slot::main, groove}});
    // NaN compares false with everything, so it needs its own case beside zero and the negative
    // value.
    for (const double resolution : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(carve_job(job, {}, resolution), std::invalid_argument);
    testing::TempFolder folder;
    gcode::Job missing;
    // The folder exists but the file is never written, so reading it has to fail.
    missing.pieces.push_back({Slot::main, folder / "missing.ngc", {}});
    EXPECT_THROW(carve_job(missing, {}), FileError);
}

TEST(CarveJob, CancelledBeforeItStartsCarvesNothing)
{
    testing::TempFolder folder;
    // The file is real and would cut 0.5 mm deep, so an empty map can only come from the
    // cancellation.
    testing::write_file(folder / "m.ngc", groove);
    gcode::Job job;
    job.pieces.push_back({Slot::main, folder / "m.ngc", {}});
    // Set before the call. Cancelling is reported in the result, not thrown.
    const std::atomic<bool> cancel{true};
    const CarveResult result = carve_job(job, {}, 0.1, &cancel);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.map.max_depth(), 0.0f);
}

}  // namespace
}  // namespace ketrun::carving
