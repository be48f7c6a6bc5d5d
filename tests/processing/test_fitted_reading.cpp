// What the summary reads with a machine profile is what Start writes: for
// every profile, with and without a touch plate, in inch and millimetre
// jobs, the summary of the job read through the fitting equals the summary
// of the written file read with the profile's pauses and nothing else of it.
#include "gcode/job_reader.h"
#include "gcode/summary.h"
#include "processing/processing_run.h"
#include "processing/run_jobs.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ketrun {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

// F-Engrave's shape: a preamble with G64 and M3, variables in inches, M5 M2 at the end.
std::string piece(bool inch, int x)
{
    const std::string at = std::to_string(x);
    if (inch)
        return "(fengrave_set units in )\n#1 = 0.2500  ( Safe Z )\n#2 = -0.0300\nG90\nG20\nG17 G64 P0.001 M3 S3000\n"
               "F5.00\nG0 Z#1\nG0 X" + at + ".0000 Y1.0\nG1 Z#2\nG2 X" + std::to_string(x + 1) +
               ".0 Y1.0 R0.5\nG1 Y0.0\nG0 Z#1\nM5\nM2\n";
    return "G90\nG91.1\nG21\nG17 G64 P0.001 M3 S3000\nF127.0\nG0 Z6.350\nG0 X" + at + ".000 Y0.000\nG1 Z-0.5\nG3 X" +
           std::to_string(x + 10) + ".000 Y0.000 I5.000 J0.000\nG1 Y5.000\nG0 Z6.350\nM5\nM2\n";
}

struct ReadingCase {
    std::string profile;
    bool inch;
    double plate;
};

std::vector<std::string> warning_texts(const gcode::JobSummary& s)
{
    std::vector<std::string> texts;
    for (const gcode::Warning& w : s.warnings.kept())
        texts.push_back(w.text);
    std::sort(texts.begin(), texts.end());
    return texts;
}

void expect_same_figures(const gcode::JobSummary& a, const gcode::JobSummary& b)
{
    const auto same_bounds = [](const gcode::Bounds& x, const gcode::Bounds& y) {
        return x.min == y.min && x.max == y.max;
    };
    EXPECT_TRUE(same_bounds(a.bounds, b.bounds));
    EXPECT_TRUE(same_bounds(a.cut_bounds, b.cut_bounds));
    EXPECT_NEAR(a.cut_length, b.cut_length, 1e-9);
    EXPECT_NEAR(a.rapid_length, b.rapid_length, 1e-9);
    EXPECT_NEAR(a.time, b.time, 1e-9);
    EXPECT_EQ(a.units, b.units);
    ASSERT_EQ(a.feed.has_value(), b.feed.has_value());
    if (a.feed) {
        EXPECT_EQ(a.feed->min, b.feed->min);
        EXPECT_EQ(a.feed->max, b.feed->max);
    }
    EXPECT_TRUE(a.program_ends_before_last_piece.empty());
    EXPECT_TRUE(b.program_ends_before_last_piece.empty());
    EXPECT_EQ(warning_texts(a), warning_texts(b));
}

class FittedReading : public ::testing::TestWithParam<ReadingCase> {
protected:
    RunSnapshot snapshot(bool concatenate)
    {
        const gcode::MachineProfile& p = *gcode::find_machine_profile(GetParam().profile);
        write_file(folder / "sign.ngc", piece(GetParam().inch, 0));
        write_file(folder / "sign_v.ngc", piece(GetParam().inch, 2));
        write_file(folder / "sign_c.ngc", piece(GetParam().inch, 4));
        RunSnapshot run;
        run.main = folder / "sign.ngc";
        run.vclean = folder / "sign_v.ngc";
        run.clean = folder / "sign_c.ngc";
        run.extension = p.extension;
        run.commentchar = p.commentchar;
        run.toolchange = p.toolchange;
        run.machine = &p;
        run.body.touch_plate = GetParam().plate;
        run.concatenate = concatenate;
        return run;
    }

    testing::TempFolder folder;
};

TEST_P(FittedReading, SummaryIsTheWrittenFilesSummary)
{
    for (const bool concatenate : {true, false}) {
        SCOPED_TRACE(concatenate ? "joined" : "separate");
        const RunSnapshot run = snapshot(concatenate);
        const std::vector<gcode::Job> jobs = run_jobs(run);
        run_processing(run, [](std::string_view) {});
        for (const gcode::Job& job : jobs) {
            SCOPED_TRACE(job.output.string());
            gcode::Job written{job.output, {{gcode::Slot::main, job.output, {}}}};
            written.pauses = job.pauses;
            const gcode::JobSummary fitted = gcode::summarize_job(job);
            const gcode::JobSummary as_written = gcode::summarize_job(written);
            expect_same_figures(fitted, as_written);
            EXPECT_EQ(fitted.pauses, as_written.pauses);
            // The block's rise is 40 mm, not 40 inches; MAIN's M2 no longer ends the job; the
            // block pauses with the firmware's own pause, which is no line the reader can't read.
            if (concatenate) {
                EXPECT_NEAR(fitted.bounds.max.z, 40.0, 1e-9);
                EXPECT_GE(fitted.pauses, 1u);
                EXPECT_EQ(warning_texts(fitted), std::vector<std::string>{});
            }
        }
    }
}

std::vector<ReadingCase> reading_cases()
{
    std::vector<ReadingCase> cases;
    for (const gcode::MachineProfile& p : gcode::machine_profiles())
        for (const bool inch : {false, true})
            cases.push_back({std::string(p.id), inch, inch ? 20.0 : 0.0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Profiles, FittedReading, ::testing::ValuesIn(reading_cases()),
                         [](const ::testing::TestParamInfo<ReadingCase>& info) {
                             return info.param.profile + (info.param.inch ? "_inch_plate" : "_mm");
                         });

// Lines the fitting leaves as they are reach the reader already lexed, the
// others as text: either way each warning names the written file's line.
// Separate outputs, so that the job's lines are the written file's.
TEST(FittedReadingLines, WarningsAtTheWrittenFilesLines)
{
    const std::string long_line = "G1 X1 (" + std::string(gcode::max_line_length, 'x') + ")";
    const std::string main = "G21 G90\r\nG64 P0.01\rG1 X1 Y1 Y2 F100\n(a ( nested comment)\n" + long_line +
                             "\nG1 X2 Q\nG1 X#7\nG4 P1 M3\n%\nG1 X3";
    for (const gcode::MachineProfile& p : gcode::machine_profiles()) {
        SCOPED_TRACE(std::string(p.id));
        testing::TempFolder folder;
        write_file(folder / "sign.ngc", main);
        RunSnapshot run;
        run.main = folder / "sign.ngc";
        run.extension = p.extension;
        run.commentchar = p.commentchar;
        run.machine = &p;
        const gcode::Job job = run_jobs(run).front();
        run_processing(run, [](std::string_view) {});
        const gcode::Job written{job.output, {{gcode::Slot::main, job.output, {}}}};
        const auto listed = [](const gcode::JobSummary& s) {
            std::vector<std::string> lines;
            for (const gcode::Warning& w : s.warnings.kept())
                lines.push_back(std::to_string(w.source.line) + ": " + w.text);
            return lines;
        };
        const std::vector<std::string> fitted = listed(gcode::summarize_job(job));
        EXPECT_EQ(fitted, listed(gcode::summarize_job(written)));
        EXPECT_GE(fitted.size(), 3u);  // the repeated Y, the long line, the Q without a value
    }
}

// Without a profile nothing is fitted: the summary still sees MAIN's M2 and
// the fixed block's rise in the job's units.
TEST(PlainReading, KeepsTheJobAsGiven)
{
    testing::TempFolder folder;
    write_file(folder / "sign.ngc", piece(true, 0));
    write_file(folder / "sign_c.ngc", piece(true, 4));
    RunSnapshot run;
    run.main = folder / "sign.ngc";
    run.clean = folder / "sign_c.ngc";
    const gcode::JobSummary s = gcode::summarize_job(run_jobs(run).front());
    EXPECT_EQ(s.program_ends_before_last_piece.size(), 1u);
    EXPECT_NEAR(s.bounds.max.z, 40 * 25.4, 1e-9);
}

}  // namespace
}  // namespace ketrun
