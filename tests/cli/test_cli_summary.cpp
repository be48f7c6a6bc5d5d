// ketrun-cli --summary, run as a process: what it prints of a job, that it
// writes nothing, and its exit statuses.
#include "cli/cli_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ketrun::testing {
namespace {

using nlohmann::json;

class CliSummary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An inch job whose MAIN ends in M2, as F-Engrave writes it, and a
        // clean-up pass in mm with an arc.
        write_file(work / "sign.ngc", "(main)\nG20 G90\nG0 Z0.25\nG0 X1 Y1\nG1 Z-0.01 F5\nG1 X2\nM5\nM2\n");
        write_file(work / "sign_clean.ngc", "G21\nG0 X10 Y0\nG2 X10 Y0 I-10 J0 F200\nM2\n");
    }

    CliResult run(const std::vector<std::string>& args) { return run_cli(args, work.path(), capture.path()); }

    TempFolder work;
    TempFolder capture;
};

TEST_F(CliSummary, JsonDescribesEachJobAndWritesNothing)
{
    const auto before = work.names();
    const CliResult result = run({"--summary", "--json", "--rapid-rate", "1000", "--clean", "sign_clean.ngc", "sign.ngc"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(work.names(), before);
    const json all = json::parse(result.out);
    ASSERT_EQ(all.size(), 1u);
    const json& job = all[0];
    EXPECT_EQ(job["output"], "sign.gcode");
    ASSERT_EQ(job["pieces"].size(), 3u);
    EXPECT_EQ(job["pieces"][0]["slot"], "MAIN");
    EXPECT_EQ(job["pieces"][0]["path"], "sign.ngc");
    EXPECT_EQ(job["pieces"][0]["lines"], 8);
    EXPECT_EQ(job["pieces"][1]["slot"], "TOOLCHANGE");
    EXPECT_EQ(job["pieces"][2]["slot"], "CLEAN");
    EXPECT_EQ(job["units"], "mixed");
    EXPECT_EQ(job["lines"], 8 + 6 + 4);
    // The circle of radius 10 mm around (0, 0) reaches X -10 and Y -10, though no end point does.
    EXPECT_NEAR(job["cut_bounds_mm"]["min"][0].get<double>(), -10.0, 1e-9);
    EXPECT_NEAR(job["cut_bounds_mm"]["min"][1].get<double>(), -10.0, 1e-9);
    EXPECT_NEAR(job["cut_bounds_mm"]["min"][2].get<double>(), -0.254, 1e-9);
    // MAIN leaves the machine in inches, so the tool-change block's "G0 Z40" rises 40 inches.
    EXPECT_NEAR(job["bounds_mm"]["max"][2].get<double>(), 40 * 25.4, 1e-9);
    EXPECT_EQ(job["tool_changes"], 1);
    ASSERT_EQ(job["program_ends_before_last_piece"].size(), 1u);
    EXPECT_EQ(job["program_ends_before_last_piece"][0]["slot"], "MAIN");
    EXPECT_EQ(job["program_ends_before_last_piece"][0]["line"], 8);
    // The factory tool-change line is no G-code: a warning in the block's own line numbers. MAIN
    // cuts without starting the spindle: a warning at its first cut.
    ASSERT_EQ(job["warnings_total"], 2);
    EXPECT_EQ(job["warnings"][0]["slot"], "TOOLCHANGE");
    EXPECT_EQ(job["warnings"][0]["line"], 6);
    EXPECT_EQ(job["warnings"][1]["slot"], "MAIN");
    EXPECT_EQ(job["warnings"][1]["line"], 5);
    EXPECT_NEAR(job["feed_mm_per_min"]["min"].get<double>(), 127.0, 1e-9);
    EXPECT_NEAR(job["feed_mm_per_min"]["max"].get<double>(), 200.0, 1e-9);
}

TEST_F(CliSummary, SeparateModeIsAJobPerFile)
{
    const CliResult result = run({"--summary", "--json", "--no-concatenate", "--clean", "sign_clean.ngc", "sign.ngc"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const json all = json::parse(result.out);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["output"], "sign.gcode");
    EXPECT_EQ(all[1]["output"], "sign_clean.gcode");
    EXPECT_EQ(all[1]["units"], "mm");
    EXPECT_TRUE(all[0]["program_ends_before_last_piece"].empty());
}

TEST_F(CliSummary, TextNamesTheJobAndItsFigures)
{
    const CliResult result = run({"--summary", "sign.ngc"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("sign.gcode"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("units         inch"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("depth         -0.0100 in"), std::string::npos) << result.out;
}

struct FailureCase {
    const char* name;
    std::vector<std::string> args;
    int exit_status;
    const char* err;  // the start of standard error
};

class CliSummaryFailures : public CliSummary, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CliSummaryFailures, ExitAsARunDoes)
{
    const CliResult result = run(GetParam().args);
    EXPECT_EQ(result.exit_status, GetParam().exit_status);
    EXPECT_EQ(result.err.rfind(GetParam().err, 0), 0u) << result.err;
    EXPECT_EQ(work.names(), (std::set<std::string>{"sign.ngc", "sign_clean.ngc"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliSummaryFailures,
    ::testing::Values(FailureCase{"missing_clean", {"--summary", "--clean", "gone.ngc", "sign.ngc"}, 1,
                                  "ketrun-cli: Could not read gone.ngc"},
                      FailureCase{"json_without_summary", {"--json", "sign.ngc"}, 2,
                                  "ketrun-cli: --json and --rapid-rate go with --summary"},
                      FailureCase{"rapid_rate_not_positive", {"--summary", "--rapid-rate", "0", "sign.ngc"}, 2,
                                  "ketrun-cli: --rapid-rate"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ketrun::testing
