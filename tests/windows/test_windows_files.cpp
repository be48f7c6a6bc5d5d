// What only Windows has: CR LF line ends, both path separators, wide-character
// paths beyond the code page, replacing files that may be read-only or in use,
// and file names compared without regard to case.
#include "files/errors.h"
#include "processing/output_name.h"
#include "processing/processing_run.h"
#include "settings/settings_file.h"
#include "support/error_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ketrun {
namespace {

using testing::contents;
using testing::error_of;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;
namespace fs = std::filesystem;

// Stands in for the message callback that run_processing and config_save take, where a test has no
// interest in the messages.
void ignore(std::string_view) {}

// Names in a folder, as wide strings (the narrow ones would pass through a code page).
std::set<std::wstring> wide_names(const fs::path& folder)
{
    std::set<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().native());
    return names;
}

// The text of `bytes` read in the local code page.
std::wstring from_code_page(const std::string& bytes)
{
    std::wstring wide(bytes.size(), L'\0');
    // One wide character per byte is room enough, and the call returns how many it wrote, to which
    // the string is then cut. A failed conversion returns 0 and so gives an empty string.
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                                                                wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

TEST(WindowsLineEnds, EveryWrittenLineEndsInCrLf)
{
    TempFolder folder;
    // LF, CR LF and a lone CR each end a line in the inputs, here three lines in one file. The
    // clean file below has no line end after G3, yet its output line gets one.
    write_file(folder / "m.ngc", "(m)\nG1\r\nG2\r");
    write_file(folder / "c.ngc", "(c)\rG3");
    write_file(folder / "s.ngc", "(s)\n");
    RunSnapshot run;
    run.main = folder / "m.ngc";
    run.clean = folder / "c.ngc";
    run.start = folder / "s.ngc";
    run.toolchange = "M6";
    run_processing(run, ignore);
    const std::string marker = "; Concatonated file " + (folder / "c.ngc").string() + " below here\r\n";
    // read_file opens in binary mode, so the CRs reach the comparison. The expected order is start
    // file, main file, tool change block, then the marker and the clean file.
    EXPECT_EQ(read_file(folder / "m.gcode"),
              ";(s)\r\n\r\n; Prepended file above here\r\n;(m)\r\nG1\r\nG2\r\n"
              "; #####Tool change line added below here\r\nM400\r\nG0 Z40 F300\r\nG0 X0 Y0 F500\r\nM400\r\nM6\r\n" +
                  marker + ";(c)\r\nG3\r\n\r\n");
}

TEST(WindowsLineEnds, SettingsFileIsWrittenWithCrLf)
{
    TempFolder folder;
    const fs::path file = folder / "Ketrun.ini";
    check_configfile(file);
    // The User section doesn't exist yet: it is added with the default values and the given tool
    // change. The second line of the value is stored behind a tab as a continuation, and reading
    // it back gives the plain "\n" again.
    config_save("toolchange", "M0\nM1", "User", ignore, file);
    EXPECT_EQ(read_file(file),
              "[Default]\r\nextension = gcode\r\ncommentchar = ;\r\ntoolchange = M0 ==== TOOL CHANGE ====\r\n"
              "concatenate = Yes\r\n\r\n[User]\r\nextension = gcode\r\ncommentchar = ;\r\ntoolchange = M0\r\n\tM1\r\n"
              "concatenate = Yes\r\n\r\n");
    EXPECT_EQ(config_read_text("toolchange", "User", file), "M0\nM1");
}

// Wide strings, so that no case passes through the code page.
struct NameCase {
    const wchar_t* input;
    const wchar_t* expected;
};

// A dot counts only in the last component: "rev.2\sign" has no extension and gets one added. A
// name that is just ".ngc" is kept whole, and of "sign.tap.ngc" only the last part is replaced.
TEST(WindowsOutputName, BothSlashesSeparateComponents)
{
    const NameCase cases[] = {
        {L"C:\\cnc\\rev.2\\sign", L"C:\\cnc\\rev.2\\sign.gcode"},
        {L"C:\\cnc/sign.ngc", L"C:\\cnc/sign.gcode"},
        {L"C:/cnc.old\\sign", L"C:/cnc.old\\sign.gcode"},
        {L"C:\\cnc\\.ngc", L"C:\\cnc\\.ngc.gcode"},
        {L"C:\\cnc\\sign.tap.ngc", L"C:\\cnc\\sign.tap.gcode"},
        {L"D:sign.ngc", L"D:sign.gcode"},
    };
    // Compared as native strings because paths compare by component, which would hide a slash
    // turned into a backslash.
    for (const NameCase& c : cases)
        EXPECT_EQ(output_name(c.input, "gcode").native(), std::wstring(c.expected)) << fs::path(c.input).string();
}

// Folders whose names the code page may not hold: everything is still found,
// read and written under its real name.
class NonAsciiFolder : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override { fs::create_directory(job()); }
    // The parameter is a wide string and becomes a path without conversion.
    fs::path job() const { return root.path() / GetParam(); }

    TempFolder root;
};

TEST_P(NonAsciiFolder, JobIsReadAndWrittenThere)
{
    write_file(job() / L"m.ngc", "(m)\n");
    write_file(job() / L"v.ngc", "(v)\n");
    RunSnapshot run;
    run.main = job() / L"m.ngc";
    run.vclean = job() / L"v.ngc";
    EXPECT_EQ(run_processing(run, ignore), job() / L"m.gcode");

    const std::string joined = read_file(job() / L"m.gcode");
    const std::string head = ";(m)\r\n; Concatonated file ";
    const std::string tail = " below here\r\n;(v)\r\n\r\n";
    // An ASSERT, since the substr below subtracts both lengths and would be meaningless on other
    // text.
    ASSERT_TRUE(joined.starts_with(head) && joined.ends_with(tail)) << joined;
    // The marker names V-CLEAN in the code page: where the page holds the name, it reads back as the path.
    const std::string marked = joined.substr(head.size(), joined.size() - head.size() - tail.size());
    // Either outcome is accepted, depending on the machine. Under code page 1252, for example, the
    // latin name reads back unchanged while the cyrillic one comes out with '?'.
    if (from_code_page(marked) != run.vclean->native())
        EXPECT_NE(marked.find('?'), std::string::npos) << "a name the code page lacks shows '?'";
    // The exact set also shows that no temporary file stays behind.
    EXPECT_EQ(wide_names(job()), (std::set<std::wstring>{L"m.gcode", L"m.ngc", L"v.ngc"}));
}

TEST_P(NonAsciiFolder, SettingsFileIsCreatedStoredAndRead)
{
    const fs::path file = job() / L"Ketrun.ini";
    check_configfile(file);
    config_save("extension", "nc", "User", ignore, file);
    EXPECT_EQ(config_read_text("extension", "User", file), "nc");
    EXPECT_EQ(wide_names(job()), std::set<std::wstring>{L"Ketrun.ini"});
}

TEST_P(NonAsciiFolder, MissingInputIsReportedWithItsName)
{
    RunSnapshot run;
    run.main = job() / L"gone.ngc";
    const std::string error = error_of([&] { run_processing(run, ignore); });
    // Just the ASCII end of the message is compared, because the folder's name in it may depend on
    // the code page.
    EXPECT_TRUE(error.ends_with("gone.ngc: No such file or directory")) << error;
}

// The suffix comes from the index: a third name would also be called "cyrillic", and GoogleTest
// refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Names, NonAsciiFolder, ::testing::Values(L"Grav\u00fcr", L"\u043a\u043d\u043e\u043f\u043a\u0430"),
                         [](const auto& info) { return info.index == 0 ? "latin" : "cyrillic"; });

// Each test starts with an output from an earlier run in place, at the very path where processing
// m.ngc writes.
class WindowsReplace : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_file(folder / "m.ngc", "(new)\n");
        write_file(folder / "m.gcode", "earlier output\n");
        run.main = folder / "m.ngc";
    }

    TempFolder folder;
    RunSnapshot run;
};

TEST_F(WindowsReplace, ExistingOutputAndSettingsFileAreReplacedWhole)
{
    run_processing(run, ignore);
    // The new text is shorter than the earlier one, so overwriting without truncation would leave
    // a tail and fail here.
    EXPECT_EQ(read_file(folder / "m.gcode"), ";(new)\r\n");
    const fs::path ini = folder / "Ketrun.ini";
    write_file(ini, "[User]\r\nextension = gcode\r\n");
    config_save("extension", "nc", "User", ignore, ini);
    EXPECT_EQ(read_file(ini), "[User]\r\nextension = nc\r\n\r\n");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"Ketrun.ini", "m.gcode", "m.ngc"}));
}

TEST_F(WindowsReplace, ReadOnlyOutputIsRefusedAndKept)
{
    ASSERT_TRUE(::SetFileAttributesW((folder / "m.gcode").c_str(), FILE_ATTRIBUTE_READONLY));
    // Holds names and bytes, so the comparison at the end catches a changed output as well as a
    // leftover temporary file.
    const auto before = contents(folder);
    const std::string error = error_of([&] { run_processing(run, ignore); });
    ::SetFileAttributesW((folder / "m.gcode").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(error, "Could not write " + (folder / "m.gcode").string() + ": Permission denied");
    EXPECT_EQ(contents(folder), before);
}

// Another program holds the output open and lets nobody delete or rename it.
TEST_F(WindowsReplace, OutputInUseIsReportedAndKept)
{
    HANDLE held = ::CreateFileW((folder / "m.gcode").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with this value, not with null. Without the handle the run would
    // simply succeed and the test would check nothing.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // error_of turns the exception into text, so the handle is closed before any check can end the
    // test.
    const std::string error = error_of([&] { run_processing(run, ignore); });
    ::CloseHandle(held);
    EXPECT_EQ(error, "Could not write " + (folder / "m.gcode").string() + ": Permission denied");
    EXPECT_EQ(read_file(folder / "m.gcode"), "earlier output\n");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"m.gcode", "m.ngc"}));
}

// Two spellings of one file: case, and slash against backslash.
struct SpellingCase {
    const char* name;
    // A plain function pointer, so the lambdas can't capture anything; they get the run and the
    // folder as arguments.
    void (*arrange)(RunSnapshot&, const fs::path&);
    const char* message_part;
};

TEST(WindowsSameFile, OtherSpellingsOfOneFileAreRefused)
{
    const SpellingCase cases[] = {
        {"output_is_an_input_in_other_case",
         [](RunSnapshot& run, const fs::path& folder) { run.end = folder / "M.GCODE"; }, "is also an input file"},
        {"output_is_an_input_with_forward_slashes",
         [](RunSnapshot& run, const fs::path& folder) { run.end = fs::path(folder.generic_wstring() + L"/m.gcode"); },
         "is also an input file"},
        {"not_yet_existing_outputs_differ_in_case",
         [](RunSnapshot& run, const fs::path& folder) {
             // Without concatenation each file gets its own output: v.ngc leads to v.gcode and
             // V.tap to V.gcode. Neither exists yet, so the clash has to be found from the names
             // alone.
             run.concatenate = false;
             run.vclean = folder / "v.ngc";
             run.clean = folder / "V.tap";
         },
         "would be written twice"},
    };
    for (const SpellingCase& c : cases) {
        TempFolder folder;
        write_file(folder / "m.ngc", "(m)\n");
        // The first two cases name this file as the end file in another spelling, while it is also
        // where the output of m.ngc goes.
        write_file(folder / "m.gcode", "(earlier)\n");
        write_file(folder / "v.ngc", "(v)\n");
        write_file(folder / "V.tap", "(v)\n");  // on a case-blind file system, another file than v.ngc
        RunSnapshot run;
        run.main = folder / "m.ngc";
        c.arrange(run, folder.path());
        const auto before = contents(folder);
        const std::string error = error_of([&] { run_processing(run, ignore); });
        EXPECT_NE(error.find(c.message_part), std::string::npos) << c.name << ": " << error;
        // The refusal must come before anything is written, for the earlier m.gcode too.
        EXPECT_EQ(contents(folder), before) << c.name;
    }
}

}  // namespace
}  // namespace ketrun
