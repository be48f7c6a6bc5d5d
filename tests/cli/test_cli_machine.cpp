// ketrun-cli with machine profiles, run as a process: --machine list, a run
// with --machine (or the profile of Ketrun.ini), --check and its exit
// statuses, and the usage errors.
#include "cli/cli_process.h"
#include "support/native_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace ketrun::testing {
namespace {

using Files = std::map<std::string, std::string>;

// An inch job as F-Engrave writes it: variables, the preamble with G64, M2 at the end.
const std::string piece =
    "(F-Engrave)\n#1 = 0.2500  ( Safe Z )\nG90\nG20\nG17 G64 P0.001 M3 S3000\nF5.00\nG0 Z#1\nG1 X1 Y1\nM5\nM2\n";
// Both slots hold the same piece, so what is fitted in each of them is counted twice in the
// entries below.
const Files job = {{"m.ngc", piece}, {"c.ngc", piece}};
// The dash with a space on either side, as UTF-8 bytes; it separates the quoted line from the
// reason in the findings of --check.
const std::string em_dash = " \xE2\x80\x94 ";
// The entries of a joined run with a MAIN and a CLEAN file, and so with a tool change between
// them.
const std::string join_entries =
    "File updates started....\nProcessing the MAIN file....\nNo V-CLEAN file to process...\n"
    "Added the toolchange line to the file....\nProcessing CLEAN file...\nNo START file to process...\n"
    "No END file to process...\nFile m.gcode written\n.... Files completed....\n";
const std::string grbl_fitted =
    "Fitted for Grbl 1.1: removed G64 P0.001 from 2 lines\nFitted for Grbl 1.1: replaced 2 parameter values\n"
    "Fitted for Grbl 1.1: made 2 parameter assignments into comments\n"
    "Fitted for Grbl 1.1: made 1 program end before the last piece into a comment (MAIN line 10)\n";
const std::string grbl_m400 = "Grbl 1.1 stops with error 23 (a command number it can't read as a whole number)";
// Added only where the usage text follows the message. Some refusals with status 2 print the
// message alone, such as --check without a profile, and their expressions would fail if the usage
// came too.
const std::string usage = "[\\s\\S]*Usage: ketrun-cli [\\s\\S]*";

// Ketrun.ini as the window leaves it once a profile was chosen.
std::string ini_with(const std::string& profile)
{
    // [Machine] comes last and the text ends with a line break, so a caller can append further
    // keys to that section, as the tool-change test below does.
    return "[Default]\nextension = gcode\ncommentchar = ;\ntoolchange = M0 ==== TOOL CHANGE ====\nconcatenate = Yes\n\n"
           "[User]\nextension = gcode\ncommentchar = ;\ntoolchange = M0\nconcatenate = Yes\n\n[Machine]\nprofile = " +
           profile + "\n";
}

// One command line with its messages. The files it writes aren't listed here; the separate tests
// further down look into those.
struct MachineCliCase {
    const char* name;
    // Plain file names only, since the test creates no folders for them.
    Files inputs;
    std::vector<std::string> args;
    // 0 for success, 1 when a file couldn't be read, 2 when the command line or the machine
    // settings are refused, and 3 when --check found problems.
    int exit_status;
    std::string out;  // exactly
    // Matched as a whole, so the dots in file names are escaped and an empty expression means that
    // nothing may be printed.
    std::string err;  // a regular expression for the whole of it
};

// The profile chosen in Ketrun.ini outranks the extension in [Default]: with LinuxCNC the output
// is m.nc although the file says gcode. --machine none switches that profile off, and the machine
// check disappears from the entries. With --check an unreadable file doesn't end the run: the next
// file is still checked, and status 1 then wins over the 3 for its problems. Several bad numbers
// are near misses on purpose: 4O and 3OO are written with the letter O. A Grbl setting that isn't
// a number is skipped with a warning, and the command is refused because no motion setting is
// left.
const std::vector<MachineCliCase> cases = {
    {"machine_sets_the_values_fits_and_checks", job, {"--machine", "grbl", "--clean", "c.ngc", "m.ngc"}, 0,
     join_entries + grbl_fitted + "Machine check (Grbl 1.1): no problems found\n", ""},
    {"values_given_win_over_the_profile", job,
     {"--machine", "grbl", "--toolchange", "M6 T2", "--clean", "c.ngc", "m.ngc"}, 0,
     join_entries + grbl_fitted +
         "Fitted for Grbl 1.1: the tool-change line \"M6 T2\" is written \"M0 ;M6 T2\": it holds no pause Grbl 1.1 "
         "knows, so M0 comes first and the line is a comment\n"
         "Machine check (Grbl 1.1): the tool-change code is M6 T2, not the profile's M0 (TOOL CHANGE)\n"
         "Machine check (Grbl 1.1): no problems found\n",
     ""},
    {"profile_of_ketrun_ini", {{"m.ngc", "G0 X1\n"}, {"Ketrun.ini", ini_with("LinuxCNC")}}, {"m.ngc"}, 0,
     "File updates started....\nProcessing the MAIN file....\nNo V-CLEAN file to process...\n"
     "No CLEAN file to process...\nNo START file to process...\nNo END file to process...\nFile m.nc written\n"
     ".... Files completed....\nMachine check (LinuxCNC): no problems found\n",
     ""},
    {"machine_none_overrides_ketrun_ini", {{"m.ngc", "G0 X1\n"}, {"Ketrun.ini", ini_with("Klipper")}},
     {"--machine", "none", "--extension", "out", "m.ngc"}, 0,
     "File updates started....\nProcessing the MAIN file....\nNo V-CLEAN file to process...\n"
     "No CLEAN file to process...\nNo START file to process...\nNo END file to process...\nFile m.out written\n"
     ".... Files completed....\n",
     ""},
    {"unknown_profile_in_ketrun_ini_warns_and_runs_without",
     {{"m.ngc", "G0 X1\n"}, {"Ketrun.ini", ini_with("Grbl 9")}}, {"-q", "--extension", "out", "m.ngc"}, 0,
     "", "ketrun-cli: warning: Ketrun\\.ini: 'Grbl 9' in section 'Machine' is not a machine profile; using None\n"},
    {"check_lists_each_problem_as_compilers_do", {{"bad.gcode", "G0 X1\nM400\n"}, {"good.gcode", "G0 X1\n"}},
     {"--check", "--machine", "grbl", "good.gcode", "bad.gcode"}, 3, "bad.gcode:2: M400" + em_dash + grbl_m400 + "\n", ""},
    {"check_names_a_tool_change_line_as_it_is", {{"t.gcode", "G0 X1\nM0 ==== TOOL CHANGE ====\n"}},
     {"--check", "--machine", "grbl", "t.gcode"}, 3,
     "t.gcode:2: M0 ==== TOOL CHANGE ====" + em_dash +
         "Grbl 1.1 stops with error 1 (a character that isn't a G-code word)\n",
     ""},
    {"check_names_a_realtime_character", {{"t.gcode", "G0 X1\n(Achtung!)\n"}},
     {"--check", "--machine", "grbl", "t.gcode"}, 3,
     "t.gcode:2: (Achtung!)" + em_dash +
         "Grbl 1.1 acts on '!' the moment it arrives, even in a comment (a real-time command)\n",
     ""},
    {"run_replaces_realtime_characters_in_comments", {{"m.ngc", "G21\n(Achtung!)\nG0 X1 (now?)\n"}},
     {"--machine", "grbl", "m.ngc"}, 0,
     "File updates started....\nProcessing the MAIN file....\nNo V-CLEAN file to process...\n"
     "No CLEAN file to process...\nNo START file to process...\nNo END file to process...\nFile m.gcode written\n"
     ".... Files completed....\n"
     "Fitted for Grbl 1.1: blanked out 2 characters in comments that Grbl 1.1 acts on even there\n"
     "Machine check (Grbl 1.1): no problems found\n",
     ""},
    {"check_without_problems", {{"good.gcode", "G0 X1\n"}}, {"--check", "--machine", "grbl", "good.gcode"}, 0, "", ""},
    {"check_of_a_file_as_a_whole", {{"job.nc", "G0 X1\n"}}, {"--check", "--machine", "marlin", "job.nc"}, 3,
     "job.nc: the extension .nc" + em_dash + "Marlin 2's SD card menu lists only files whose extension begins with G\n",
     ""},
    {"check_of_an_unreadable_file_goes_on_and_fails",
     {{"bad.gcode", "M400\n"}}, {"--check", "--machine", "grbl", "missing.gcode", "bad.gcode"}, 1,
     "bad.gcode:1: M400" + em_dash + grbl_m400 + "\n",
     "ketrun-cli: Could not read missing\\.gcode: No such file or directory\n"},
    {"check_with_the_profile_of_ketrun_ini",
     {{"bad.gcode", "M400\n"}, {"Ketrun.ini", ini_with("grbl")}}, {"--check", "bad.gcode"}, 3,
     "bad.gcode:1: M400" + em_dash + grbl_m400 + "\n", ""},
    {"check_needs_a_profile", {{"bad.gcode", "M400\n"}}, {"--check", "bad.gcode"}, 2, "",
     "ketrun-cli: --check needs a machine profile: give --machine NAME, or choose one in Ketrun\\.ini\n"},
    {"check_needs_a_file", {}, {"--check", "--machine", "grbl"}, 2, "", "ketrun-cli: No file to check\\.\n" + usage},
    {"check_takes_no_slots", job, {"--check", "--machine", "grbl", "--clean", "c.ngc", "m.ngc"}, 2, "",
     "ketrun-cli: --check takes only --machine and the files to check\n" + usage},
    {"check_and_summary_exclude_each_other", job, {"--check", "--summary", "--machine", "grbl", "m.ngc"}, 2, "",
     "ketrun-cli: --check and --summary don't go together\n" + usage},
    {"unknown_machine_is_a_usage_error", job, {"--machine", "grbl2", "m.ngc"}, 2, "",
     "ketrun-cli: --machine takes grbl, [^\n]*\n" + usage},
    {"toolchange_height_of_zero", job, {"--machine", "grbl", "--toolchange-height", "0", "m.ngc"}, 2, "",
     "ketrun-cli: --toolchange-height takes millimetres above zero: '0' is not above zero\n" + usage},
    {"toolchange_height_not_a_number", job, {"--machine", "grbl", "--toolchange-height", "4O", "m.ngc"}, 2, "",
     "ketrun-cli: --toolchange-height takes millimetres above zero: '4O' is not a number of millimetres\n" + usage},
    {"touch_plate_below_zero", job, {"--machine", "grbl", "--touch-plate", "-1", "m.ngc"}, 2, "",
     "ketrun-cli: --touch-plate takes the plate's thickness in millimetres, 0 or more: '-1' is below zero\n" + usage},
    {"touch_plate_not_a_number", job, {"--machine", "grbl", "--touch-plate", "thin", "m.ngc"}, 2, "",
     "ketrun-cli: --touch-plate takes [^\n]*'thin' is not a number of millimetres\n" + usage},
    {"touch_plate_without_a_profile", job, {"--touch-plate", "20", "m.ngc"}, 2, "",
     "ketrun-cli: --toolchange-height, --touch-plate and --machine-settings need a machine profile: give --machine "
     "NAME, or choose one in Ketrun\\.ini\n"},
    {"touch_plate_with_machine_none", job, {"--machine", "none", "--touch-plate", "20", "m.ngc"}, 2, "",
     "ketrun-cli: --toolchange-height, --touch-plate and --machine-settings go with a machine profile, and not "
     "with --check\n" + usage},
    {"machine_settings_missing", job, {"--summary", "--machine", "grbl", "--machine-settings", "none.txt", "m.ngc"}, 2,
     "", "ketrun-cli: --machine-settings: Could not read none\\.txt: No such file or directory\n"},
    {"machine_settings_without_a_setting", {{"m.ngc", piece}, {"s.txt", "ok\n$0=10\n$110=fast\n"}},
     {"--summary", "--machine", "grbl", "--machine-settings", "s.txt", "m.ngc"}, 2, "",
     "ketrun-cli: warning: s\\.txt: line 3: \\$110=fast: not a number; ignored\n"
     "ketrun-cli: --machine-settings: s\\.txt holds no motion setting [^\n]*\n"},
    // printer.cfg with a bad value: refused, the line named, nothing timed.
    {"printer_cfg_with_a_bad_value", {{"m.ngc", piece}, {"printer.cfg", "[printer]\nmax_velocity: 300\nmax_accel: fast\n"}},
     {"--summary", "--machine", "klipper", "--machine-settings", "printer.cfg", "m.ngc"}, 2, "",
     "ketrun-cli: --machine-settings: printer\\.cfg line 3: max_accel: \"fast\" is not a number\n"},
    // An M503 report likewise.
    {"m503_report_with_a_bad_value", {{"m.ngc", piece}, {"m503.txt", "echo:  M92 X80.00 Y80.00 Z400.00\necho:  M203 X300 Y3OO Z5\n"}},
     {"--summary", "--machine", "marlin", "--machine-settings", "m503.txt", "m.ngc"}, 2, "",
     "ketrun-cli: --machine-settings: m503\\.txt line 2: M203 Y: \"3OO\" is not a number\n"},
    {"touch_plate_for_firmware_that_cant_probe", job,
     {"-q", "--machine", "klipper", "--touch-plate", "20", "--clean", "c.ngc", "m.ngc"}, 0, "", ""},
};

class MachineCli : public ::testing::TestWithParam<MachineCliCase> {
protected:
    TempFolder work;
    // Holds the captured stdout and stderr outside the folder in which the command runs.
    TempFolder capture;
};

TEST_P(MachineCli, KeepsItsContract)
{
    const MachineCliCase& c = GetParam();
    // Written straight into the work folder, the settings file included, before the command
    // starts.
    for (const auto& [name, bytes] : c.inputs)
        write_file(work / name, bytes);
    const CliResult result = run_cli(c.args, work.path(), capture.path());
    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(lf_text(result.out, "standard output"), c.out);
    const std::string err = lf_text(result.err, "standard error");
    // The expression is matched against the text after lf_text, so the line breaks in the table
    // can be written as \n.
    EXPECT_TRUE(std::regex_match(err, std::regex(c.err))) << "stderr was:\n" << err;
    // Fitting for a machine changes only what goes to the output; the pieces and Ketrun.ini must
    // come back with the same bytes.
    for (const auto& [name, bytes] : c.inputs)
        EXPECT_EQ(read_file(work / name), bytes) << name;
}

// Names each test after its row, so the names in the table have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MachineCli, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<MachineCliCase>& info) { return info.param.name; });

TEST(MachineCliList, NamesEveryProfileAndNoneWithoutAFile)
{
    TempFolder work, capture;
    const CliResult result = run_cli({"--machine", "list"}, work.path(), capture.path());
    EXPECT_EQ(result.exit_status, 0);
    const std::string out = lf_text(result.out, "standard output");
    std::vector<std::string> ids;
    std::istringstream lines(out);
    // The id is the text before the first space. On a line without one, find gives npos and substr
    // keeps the whole line.
    for (std::string line; std::getline(lines, line);)
        ids.push_back(line.substr(0, line.find(' ')));
    // The order counts too, with none at the end. A new profile has to be added here at the place
    // where the list prints it.
    const std::vector<std::string> expected = {"grbl",         "grblhal",        "fluidnc",  "marlin", "klipper",
                                               "smoothieware", "reprapfirmware", "linuxcnc", "none"};
    EXPECT_EQ(ids, expected);
    // The readable name has to be there as well, since the loop above keeps only the ids.
    EXPECT_NE(out.find("Grbl 1.1"), std::string::npos);
    // Asking for the list must not create a settings file or anything else in the working folder.
    EXPECT_TRUE(work.names().empty());
}

TEST(MachineCliRun, TakesTheToolChangeFromTheOptionsOrKetrunIni)
{
    TempFolder work, capture;
    write_file(work / "m.ngc", "G21\nG0 X1\n");
    write_file(work / "c.ngc", "G1 X2 F10\n");
    // The two keys land in the [Machine] section that ends the text of ini_with.
    write_file(work / "Ketrun.ini", ini_with("grbl") + "toolchange_height = 30\ntouch_plate = 12.5\n");
    // No option for the tool change is given, so the height 30 and the plate thickness 12.5 can
    // only come from Ketrun.ini.
    CliResult result = run_cli({"-q", "--clean", "c.ngc", "m.ngc"}, work.path(), capture.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::string text = read_output(work / "m.gcode");
    // The line break in the searched text makes the number match to its end; without it F300 would
    // also be found in F3000, and Z12.5 in Z12.55 below.
    EXPECT_NE(text.find("G0 Z30 F300\n"), std::string::npos) << text;
    EXPECT_NE(text.find("G10 L20 P0 Z12.5\n"), std::string::npos) << text;
    // Runs again in the same folder with Ketrun.ini still in place, so the options have to win
    // over its values, and m.gcode has to be replaced.
    result = run_cli({"-q", "--toolchange-height", "45.5", "--touch-plate", "0", "--clean", "c.ngc", "m.ngc"},
                     work.path(), capture.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    text = read_output(work / "m.gcode");
    EXPECT_NE(text.find("G0 Z45.5 F300\n"), std::string::npos) << text;
    // G38.2 is the probing move. A plate of 0 given as an option turns probing off, even though
    // the settings file still says 12.5.
    EXPECT_EQ(text.find("G38.2"), std::string::npos) << text;
}

TEST(MachineCliRun, SummaryDescribesTheFileItWrites)
{
    TempFolder work, capture;
    write_file(work / "m.ngc", piece);
    write_file(work / "c.ngc", piece);
    // Shared by the summary and the run that writes the file, so that both describe the same job.
    const std::vector<std::string> job_args = {"--machine", "klipper", "--touch-plate", "20", "--clean", "c.ngc", "m.ngc"};
    // The two summary options go in front and the job's arguments are appended unchanged.
    std::vector<std::string> summary_args = {"--summary", "--json"};
    summary_args.insert(summary_args.end(), job_args.begin(), job_args.end());
    const CliResult of_job = run_cli(summary_args, work.path(), capture.path());
    ASSERT_EQ(of_job.exit_status, 0) << of_job.err;
    // The same job without --summary, which leaves m.gcode for the summary that follows. If it
    // failed there would be nothing to compare.
    ASSERT_EQ(run_cli(job_args, work.path(), capture.path()).exit_status, 0);
    // Read as Klipper reads it: its PAUSE is a pause, not a line it skips.
    const CliResult of_file = run_cli({"--summary", "--json", "--machine", "klipper", "m.gcode"}, work.path(), capture.path());
    ASSERT_EQ(of_file.exit_status, 0) << of_file.err;
    // Reduces a summary to what has to agree. The first describes a job of two pieces and the
    // second one finished file, so their output name, pieces, line count and tool-change details
    // may differ.
    const auto figures = [](const std::string& out) {
        nlohmann::ordered_json job = nlohmann::ordered_json::parse(out).at(0);
        // Erasing a key that isn't there does nothing, so it doesn't matter if only one of the two
        // summaries has it.
        for (const char* differs : {"output", "pieces", "lines", "tool_changes", "warnings", "new_tool_zero"})
            job.erase(differs);
        return job;
    };
    // An ordered_json compares its keys in order, so both summaries must also list the remaining
    // figures in the same sequence.
    EXPECT_EQ(figures(of_job.out), figures(of_file.out));
    // The pause comes from the one tool change between MAIN and CLEAN.
    EXPECT_EQ(nlohmann::ordered_json::parse(of_job.out).at(0)["pauses"], 1);
    // The touch plate of 20 mm was given, yet with the Klipper profile the zero is still set by
    // hand.
    EXPECT_EQ(nlohmann::ordered_json::parse(of_job.out).at(0)["new_tool_zero"],
              "the new tool must be set to the old one's zero by hand");
}

TEST(MachineCliRun, WritesTheProfilesBlockAndExtension)
{
    TempFolder work, capture;
    // Small pieces without anything to fit, so that the whole output can be compared below.
    write_file(work / "m.ngc", "G21\nG0 X1\n");
    write_file(work / "c.ngc", "G1 X2 F10\n");
    const CliResult result = run_cli({"-q", "--machine", "linuxcnc", "--clean", "c.ngc", "m.ngc"}, work.path(),
                                     capture.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // Compared in full because the order matters: the tool is raised before it travels to X0 Y0,
    // and the spindle stops before the pause. G4 P0 stands where a run without a profile writes
    // M400. The height 40 is the one used when neither an option nor Ketrun.ini gives another.
    EXPECT_EQ(read_output(work / "m.nc"),
              "G21\nG0 X1\n; #####Tool change line added below here\nG4 P0\nG0 Z40 F300\nG0 X0 Y0 F500\nM5\nG4 P0\n"
              "; Tool change: fit the new tool and set it to the old tool's zero, then resume\n"
              "M0 (TOOL CHANGE)\n; Concatonated file c.ngc below here\nG1 X2 F10\n\n");
}

}  // namespace
}  // namespace ketrun::testing
