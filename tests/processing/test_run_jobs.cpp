/*
 * Checks the jobs that run_jobs derives from a run's settings: the output of each and the pieces
 * that make it up, in order. Most tests use the made-up paths of all_five and look only at the job
 * list. The last does a real run in a temporary folder and searches the written file for the text
 * of the tool change piece.
 */
#include "processing/run_jobs.h"

#include "files/errors.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace ketrun {
namespace {

using gcode::Slot;
using testing::TempFolder;

std::string slots_of(const gcode::Job& job)
{
    std::string text;
    for (const gcode::Piece& piece : job.pieces)
        text += (text.empty() ? "" : " ") + std::string(gcode::slot_name(piece.slot));
    return text;
}

RunSnapshot all_five()
{
    RunSnapshot run;
    run.main = "jobs/sign.ngc";
    run.vclean = "jobs/sign_v_clean.ngc";
    run.clean = "jobs/sign_clean.ngc";
    run.start = "jobs/start.ngc";
    run.end = "jobs/end.ngc";
    return run;
}

TEST(RunJobs, JoinModeIsOneJobInTheOrderOfTheOutput)
{
    const auto jobs = run_jobs(all_five());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].output, "jobs/sign.gcode");
    EXPECT_EQ(slots_of(jobs[0]), "START MAIN V-CLEAN TOOLCHANGE CLEAN END");
    EXPECT_EQ(jobs[0].pieces[1].path, "jobs/sign.ngc");
    // The tool change is text made for the job and not a file, so its piece has no path.
    EXPECT_TRUE(jobs[0].pieces[3].path.empty());
}

TEST(RunJobs, NoToolChangeWithoutClean)
{
    RunSnapshot run = all_five();
    run.clean.reset();
    // The tool change goes with CLEAN, so both disappear together.
    EXPECT_EQ(slots_of(run_jobs(run)[0]), "START MAIN V-CLEAN END");
}

TEST(RunJobs, SeparateModeIsAJobPerFileWithoutStartAndEnd)
{
    RunSnapshot run = all_five();
    run.concatenate = false;
    run.extension = "nc";
    const auto jobs = run_jobs(run);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].output, "jobs/sign.nc");
    EXPECT_EQ(slots_of(jobs[1]), "V-CLEAN");
    EXPECT_EQ(jobs[2].output, "jobs/sign_clean.nc");
}

TEST(RunJobs, NoMainIsRefusedAsTheRunRefusesIt)
{
    RunSnapshot run = all_five();
    run.main.reset();
    EXPECT_THROW(run_jobs(run), RunRefused);
}

// The block read before the run is the block the run writes.
TEST(RunJobs, TheToolChangePieceIsWhatTheRunWrites)
{
    TempFolder folder;
    testing::write_file(folder / "m.ngc", "G1 X1\n");
    testing::write_file(folder / "c.ngc", "G1 X2\n");
    RunSnapshot run;
    run.main = folder / "m.ngc";
    run.clean = folder / "c.ngc";
    run.toolchange = "M6 T2";
    run.commentchar = "%";
    run_processing(run, [](std::string_view) {});
    // With only MAIN and CLEAN set, the pieces are MAIN, tool change, CLEAN, so the block is at
    // index 1.
    const std::string block = run_jobs(run)[0].pieces[1].text;
    EXPECT_NE(testing::read_file(folder / "m.gcode").find(block), std::string::npos) << block;
    // An empty block would be found in any file, so the check above needs this one to mean
    // something.
    EXPECT_NE(block.find("M6 T2"), std::string::npos);
}

}  // namespace
}  // namespace ketrun
