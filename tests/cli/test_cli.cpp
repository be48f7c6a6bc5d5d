// ketrun-cli's contract, run as a process: the entries on standard output,
// the exit status, the messages on standard error, the files written, and the
// settings file that it reads but never creates or changes.
#include "cli/cli_process.h"
#include "processing/version.h"
#include "support/native_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace ketrun::testing {
namespace {

using Files = std::map<std::string, std::string>;

// One command line with the folder it starts from and all it may leave there. A new case needs
// only a new row in the table below.
struct CliCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    Files inputs;  // relative path -> bytes, Ketrun.ini included when there is one
    std::vector<std::string> args;
    int exit_status;
    std::string out;  // exactly
    // Matched against the whole text, so an empty expression demands an empty standard error.
    std::string err;  // a regular expression for the whole of it
    // Left empty, it demands that the command adds no file, as after a usage error.
    Files outputs;    // every file the command adds, byte for byte but for native line ends
};

const std::string main_in = "(main (x))\nG1 X1 (keep)\n";
// On a line that begins with a parenthesis, each opening one gets the comment character before it,
// the inner one too. The (keep) after a G-code word stays as it is.
const std::string main_semi = ";(main ;(x))\nG1 X1 (keep)\n";
const Files job = {
    {"m.ngc", main_in},         {"s.ngc", "(start)\nG0 Z5\n"}, {"sub/v.ngc", "(v)\nG1 X2\n"},
    {"c.ngc", "(c)\nG1 X3\n"}, {"e.ngc", "(e)\nM2\n"},
};

// The two sections differ in all four keys, so a value taken from [User] where [Default] counts
// would show in the output.
const std::string ini =
    "[Default]\nextension = tap\ncommentchar = #\ntoolchange = M6 T2\nconcatenate = No\n\n"
    "[User]\nextension = gcode\ncommentchar = ;\ntoolchange = M0\nconcatenate = Yes\n\n";

// Takes the first map by value, so the shared job stays unchanged. insert keeps an entry that is
// already there: a path present in both maps keeps the bytes from files.
Files with(Files files, const Files& more)
{
    files.insert(more.begin(), more.end());
    return files;
}

const std::string opening = "File updates started....\nProcessing the MAIN file....\n";
std::string closing(const std::string& output)
{
    return "File " + output + " written\n.... Files completed....\n";
}
// Joining reports the START and END slots even when they are empty. Separate mode leaves both
// lines out, so its cases spell out their entries.
const std::string join_only_main =
    opening + "No V-CLEAN file to process...\nNo CLEAN file to process...\n"
              "No START file to process...\nNo END file to process...\n";
// Stands between the marker comment and the tool-change line in the joined files that have a CLEAN
// piece.
const std::string toolchange_block = "M400\nG0 Z40 F300\nG0 X0 Y0 F500\nM400\n";
// [\s\S] is used because a dot doesn't match a line break in this regular expression syntax, and
// the usage text may run over several lines.
const std::string usage = "[\\s\\S]*Usage: ketrun-cli [\\s\\S]*";

// The strings used here must be defined above, since objects in one source file are initialized
// from top to bottom. Joined output runs START, MAIN, V-CLEAN, tool change, CLEAN, END, whatever
// the order of the options. An empty comment character leaves only the space before the marker
// texts. Status 1 is a run that failed and 2 a command line that was refused. After a failure the
// files already written stay and later MAIN files aren't begun: with missing.ngc in the middle,
// m.gcode exists and c.gcode doesn't.
const std::vector<CliCase> cases = {
    {"factory_settings_without_ini", job, {"m.ngc"}, 0, join_only_main + closing("m.gcode"), "",
     {{"m.gcode", main_semi}}},
    {"join_all_five_slots",
     job,
     {"--toolchange", "M0 TC", "--vclean", "sub/v.ngc", "--clean", "c.ngc", "--start", "s.ngc", "--end", "e.ngc",
      "m.ngc"},
     0,
     opening +
         "Processing V-CLEAN file...\nAdded the toolchange line to the file....\nProcessing CLEAN file...\n"
         "Processing START file...\nProcessing END file...\n" +
         closing("m.gcode"),
     "",
     {{"m.gcode", ";(start)\nG0 Z5\n\n; Prepended file above here\n" + main_semi +
                      "; Concatonated file sub/v.ngc below here\n;(v)\nG1 X2\n\n"
                      "; #####Tool change line added below here\n" +
                      toolchange_block +
                      "M0 TC\n; Concatonated file c.ngc below here\n;(c)\nG1 X3\n\n\n"
                      "; Concatonated file e.ngc below here\n;(e)\nM2\n\n"}}},
    {"separate_mode_ignores_start_and_end",
     job,
     {"--no-concatenate", "--extension", "nc", "--commentchar", "//", "--vclean", "sub/v.ngc", "--clean", "c.ngc",
      "--start", "s.ngc", "--end", "e.ngc", "m.ngc"},
     0,
     opening + "Processing V-CLEAN file...\nProcessing CLEAN file...\n" + closing("m.nc"),
     "",
     {{"m.nc", "//(main //(x))\nG1 X1 (keep)\n"}, {"sub/v.nc", "//(v)\nG1 X2\n"}, {"c.nc", "//(c)\nG1 X3\n"}}},
    {"settings_from_ini_default_section",
     with(job, {{"Ketrun.ini", ini}}),
     {"--vclean", "sub/v.ngc", "m.ngc"},
     0,
     opening + "Processing V-CLEAN file...\nNo CLEAN file to process...\n" + closing("m.tap"),
     "",
     {{"m.tap", "#(main #(x))\nG1 X1 (keep)\n"}, {"sub/v.tap", "#(v)\nG1 X2\n"}}},
    {"command_line_overrides_ini",
     with(job, {{"Ketrun.ini", ini}}),
     {"--extension", "out", "--commentchar=", "--toolchange", "M0", "--concatenate", "--clean", "c.ngc", "m.ngc"},
     0,
     opening +
         "No V-CLEAN file to process...\nAdded the toolchange line to the file....\nProcessing CLEAN file...\n"
         "No START file to process...\nNo END file to process...\n" +
         closing("m.out"),
     "",
     {{"m.out", main_in + " #####Tool change line added below here\n" + toolchange_block +
                    "M0\n Concatonated file c.ngc below here\n(c)\nG1 X3\n\n"}}},
    {"last_concatenation_flag_wins",
     job,
     {"--concatenate", "--no-concatenate", "m.ngc"},
     0,
     opening + "No V-CLEAN file to process...\nNo CLEAN file to process...\n" + closing("m.gcode"),
     "",
     {{"m.gcode", main_semi}}},
    {"unreadable_ini_key_warns_and_takes_factory_value",
     with(job, {{"Ketrun.ini", "[Default]\nextension = tap\ncommentchar = #\ntoolchange = M6\nconcatenate = maybe\n"}}),
     {"m.ngc"},
     0,
     join_only_main + closing("m.tap"),
     "ketrun-cli: warning: [^\n]*maybe[^\n]*concatenate\n",
     {{"m.tap", "#(main #(x))\nG1 X1 (keep)\n"}}},
    {"one_run_per_main_in_order",
     job,
     {"--extension", "nc", "c.ngc", "m.ngc"},
     0,
     join_only_main + closing("c.nc") + join_only_main + closing("m.nc"),
     "",
     {{"c.nc", ";(c)\nG1 X3\n"}, {"m.nc", main_semi}}},
    {"first_failure_ends_the_command",
     job,
     {"m.ngc", "missing.ngc", "c.ngc"},
     1,
     join_only_main + closing("m.gcode") + opening,
     "ketrun-cli: Could not read missing\\.ngc: No such file or directory\n",
     {{"m.gcode", main_semi}}},
    {"output_over_an_input_is_refused",
     job,
     {"--extension", "ngc", "m.ngc"},
     1,
     "",
     "ketrun-cli: [^\n]*m\\.ngc[^\n]*\n",
     {}},
    {"quiet_prints_no_entries", job, {"-q", "m.ngc"}, 0, "", "", {{"m.gcode", main_semi}}},
    // A folder name outside the Windows code page still reaches the file
    // (quiet: the entries name it in the code page).
    {"path_outside_the_code_page", {{"кнопка/m.ngc", main_in}}, {"-q", "кнопка/m.ngc"}, 0, "", "",
     {{"кнопка/m.gcode", main_semi}}},
    {"no_main_is_a_usage_error", job, {"--vclean", "sub/v.ngc"}, 2, "",
     "ketrun-cli: No MAIN file selected\\.\n" + usage, {}},
    {"unknown_option_is_a_usage_error", job, {"--bogus", "m.ngc"}, 2, "", "ketrun-cli: [^\n]*--bogus" + usage, {}},
    {"missing_value_is_a_usage_error", job, {"m.ngc", "--extension"}, 2, "",
     "ketrun-cli: [^\n]*--extension" + usage, {}},
    {"flag_with_a_value_is_a_usage_error", job, {"--concatenate=no", "m.ngc"}, 2, "",
     "ketrun-cli: [^\n]*concatenate" + usage, {}},
    {"version", {}, {"--version"}, 0, std::string("ketrun-cli ") + version + "\n", "", {}},
};

// Every file below `folder`, by its path relative to it.
std::set<std::string> all_files(const std::filesystem::path& folder)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are passed over, so an empty one left behind goes unnoticed here.
        if (!entry.is_directory()) {
            // Forward slashes and UTF-8 on each platform, to match the keys in the table. A
            // u8string doesn't convert to std::string, so its bytes are copied over.
            const std::u8string name = entry.path().lexically_relative(folder).generic_u8string();
            found.emplace(name.begin(), name.end());
        }
    }
    return found;
}

// GoogleTest builds a new fixture for each case, so no file is carried from one case to the next.
class Cli : public ::testing::TestWithParam<CliCase> {
protected:
    TempFolder work;
    // Kept apart from work, or the captured stdout and stderr would turn up among the files the
    // command added.
    TempFolder capture;
};

TEST_P(Cli, KeepsItsContract)
{
    const CliCase& c = GetParam();
    for (const auto& [name, bytes] : c.inputs) {
        // Needed for names such as sub/v.ngc; for a plain name the parent is the work folder
        // itself and nothing happens.
        std::filesystem::create_directories((work / name).parent_path());
        write_file(work / name, bytes);
    }

    const CliResult result = run_cli(c.args, work.path(), capture.path());

    EXPECT_EQ(result.exit_status, c.exit_status);
    EXPECT_EQ(lf_text(result.out, "standard output"), c.out);
    const std::string err = lf_text(result.err, "standard error");
    EXPECT_TRUE(std::regex_match(err, std::regex(c.err))) << "stderr was:\n" << err;
    // Inputs (the settings file too) unchanged, the outputs exactly, nothing else.
    std::set<std::string> expected_files;
    for (const auto& [name, bytes] : c.inputs) {
        // Read raw, without any allowance for line ends: an input has to keep exactly the bytes it
        // was given.
        EXPECT_EQ(read_file(work / name), bytes) << name;
        expected_files.insert(name);
    }
    for (const auto& [name, text] : c.outputs) {
        EXPECT_EQ(read_output(work / name), text) << name;
        expected_files.insert(name);
    }
    // Comparing whole sets catches a missing output as well as a stray file, such as a settings
    // file the command created.
    EXPECT_EQ(all_files(work.path()), expected_files);
}

// The generator takes the name from the row, so a failing case is reported by its name, not by its
// index.
INSTANTIATE_TEST_SUITE_P(Cases, Cli, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<CliCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ketrun::testing
