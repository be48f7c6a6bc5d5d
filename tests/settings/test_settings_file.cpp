// Ketrun.ini on disk: the written form, the reading rules, stores, creation
// and the start-up read. Every test works in a folder of its own.
#include "settings/settings_file.h"

#include "files/errors.h"
#include "support/error_text.h"
#include "support/native_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace ketrun {
namespace {

using testing::error_of;
namespace fs = std::filesystem;

using testing::native_text;

// Each section is a header, four keys and a closing blank line, which makes six lines and twelve
// for the file. It is converted here because tests compare it directly with the bytes on disk.
const std::string factory_file = native_text(
    "[Default]\nextension = gcode\ncommentchar = ;\ntoolchange = M0 ==== TOOL CHANGE ====\nconcatenate = Yes\n\n"
    "[User]\nextension = gcode\ncommentchar = ;\ntoolchange = M0\nconcatenate = Yes\n\n");

// Nothing creates file_ up front, so a test begins without a file until it writes one or calls
// check_configfile. folder_ has to be declared before file_, which is built from it.
class SettingsFile : public ::testing::Test {
protected:
    using Names = std::set<std::string>;

    void write(const std::string& text) const { testing::write_file(file_, text); }
    std::string contents() const { return testing::read_file(file_); }
    // Listing the folder shows whether a store left anything beside Ketrun.ini, or made a file
    // where there was none.
    Names folder_names() const { return folder_.names(); }

    testing::TempFolder folder_;
    fs::path file_ = folder_ / "Ketrun.ini";
    std::vector<std::string> log_;
    // Entries arrive as views and are copied, so that log_ can be examined after the call has
    // returned.
    LogSink sink_ = [this](std::string_view entry) { log_.emplace_back(entry); };
};

TEST_F(SettingsFile, NewFileIsTheTwelveFactoryLines)
{
    check_configfile(file_);
    EXPECT_EQ(contents(), factory_file);
    EXPECT_EQ(folder_names(), Names{"Ketrun.ini"});
    const Settings defaults = read_settings("Default", file_);
    const Settings user = read_settings("User", file_);
    const Settings want_defaults = factory_settings("Default");
    const Settings want_user = factory_settings("User");
    // std::tie makes tuples of references, so the four fields are compared in one step without a
    // comparison on Settings itself.
    EXPECT_EQ(std::tie(defaults.extension, defaults.commentchar, defaults.toolchange, defaults.concatenate),
              std::tie(want_defaults.extension, want_defaults.commentchar, want_defaults.toolchange,
                       want_defaults.concatenate));
    EXPECT_EQ(std::tie(user.extension, user.commentchar, user.toolchange, user.concatenate),
              std::tie(want_user.extension, want_user.commentchar, want_user.toolchange, want_user.concatenate));
}

TEST_F(SettingsFile, CheckConfigfileLeavesAnExistingFileByteForByte)
{
    // What counts is that a file exists, not what it holds: unparsable text and an empty file are
    // left alone just like a good one, so hand-written content is not replaced by the factory
    // text.
    for (const std::string text : {std::string("junk [ = %\r\n"), factory_file, std::string()}) {
        write(text);
        check_configfile(file_);
        EXPECT_EQ(contents(), text);
    }
}

struct ReadCase {
    std::string name;
    std::string text;  // none: no file
    std::string section, key;
    // The cases for concatenate expect a bool and the others text, so the table also fixes which
    // kind of value config_read gives. Where an error is expected, this field is not looked at.
    SettingValue expected;
    std::string error;  // a part of what(); empty when the read succeeds
};

// The number of links is the number of references followed from k0: chain(2) gives k0 = %(k1)s, k1
// = %(k2)s and k2 = end. chain(10) and chain(11) therefore lie on either side of the nesting
// limit.
std::string chain(int links)  // k0 refers to k1, ... to k<links>
{
    std::string text = "[User]\n";
    for (int i = 0; i < links; ++i)
        text += "k" + std::to_string(i) + " = %(k" + std::to_string(i + 1) + ")s\n";
    return text + "k" + std::to_string(links) + " = end\n";
}

// k0 has 16 characters and each level multiplies the length by 16, so k5 is 16^6 characters,
// exactly 16 MiB, and k6 is the first to pass the limit. Written out, k8 would take 16^9
// characters, or 64 GiB.
std::string explosion()  // each level refers 16 times to the one below
{
    std::string text = "[User]\nk0 = 0123456789abcdef\n";
    // Eight levels stay within the ten allowed, so it has to be the length limit that stops the
    // expansion, not the nesting limit.
    for (int level = 1; level <= 8; ++level) {
        text += "k" + std::to_string(level) + " = ";
        for (int i = 0; i < 16; ++i)
            text += "%(k" + std::to_string(level - 1) + ")s";
        text += "\n";
    }
    return text;
}

// Line numbers in the errors start at 1 and count headers too. In "continuation", the empty line
// before M2 stays in the value, the comment line vanishes and the empty lines after M2 are
// dropped, giving "M0\nM1\n\nM2". In "reference", a itself expands to "nc%", so both levels are
// resolved. Indentation alone does not make a continuation: in "indented key after a header", b
// stands as deep as a and is a key of its own.
const std::vector<ReadCase> read_cases = {
    {"equals and colon", "[User]\nextension = nc\ncommentchar: #\n", "User", "commentchar", "#", ""},
    {"keys in any case", "[User]\nExtension = nc\n", "User", "EXTENSION", "nc", ""},
    {"sections match exactly", "[user]\nextension = nc\n", "User", "extension", "", "Ketrun.ini: no section 'User'"},
    {"DEFAULT is another section", "[DEFAULT]\nextension = a\n[Default]\nextension = b\n", "Default", "extension", "b",
     ""},
    {"comments", "# c\n[User]\n; c\n  # c\nextension = nc\n", "User", "extension", "nc", ""},
    {"semicolon after a value", "[User]\ncommentchar = ;\n", "User", "commentchar", ";", ""},
    {"comment characters inside a value", "[User]\ntoolchange = M0 ; x # y\n", "User", "toolchange", "M0 ; x # y", ""},
    {"blanks around key and value", "[User]\n\t extension \t=  nc  \n", "User", "extension", "nc", ""},
    {"empty value", "[User]\ntoolchange =\n", "User", "toolchange", "", ""},
    {"continuation", "[User]\ntoolchange = M0\n  M1\n\n# c\n\tM2\n\n\nextension = nc\n", "User", "toolchange",
     "M0\nM1\n\nM2", ""},
    {"CR LF and lone CR", "[User]\r\nextension = nc\rcommentchar = #\r\n", "User", "extension", "nc", ""},
    {"no line end at the end", "[User]\nextension = nc", "User", "extension", "nc", ""},
    {"double percent", "[User]\ntoolchange = M3 S50%%\n", "User", "toolchange", "M3 S50%", ""},
    {"reference", "[User]\nextension = nc\ntoolchange = (%(EXTENSION)s) %(a)s\na = %(extension)s%%\n", "User",
     "toolchange", "(nc) nc%", ""},
    {"reference to another section's key", "[Default]\nx = 1\n[User]\ntoolchange = %(x)s\n", "User", "toolchange", "",
     "line 4: the value of 'toolchange' in section 'User' refers to '%(x)s', but section 'User' has no key 'x'"},
    {"lone percent", "[User]\ntoolchange = M3 S50%\n", "User", "toolchange", "", "Ketrun.ini, line 2: a '%'"},
    {"reference without s", "[User]\na = 1\ntoolchange = %(a)\n", "User", "toolchange", "", "line 3: a '%'"},
    {"reference loop", "[User]\na = %(toolchange)s\ntoolchange = x%(a)s\n", "User", "toolchange", "",
     "a reference loop"},
    {"self reference", "[User]\ntoolchange = %(toolchange)s\n", "User", "toolchange", "", "a reference loop"},
    {"ten levels of references", chain(10), "User", "k0", "end", ""},
    {"eleven levels of references", chain(11), "User", "k0", "", "nested more than 10 levels deep"},
    {"references that explode", explosion(), "User", "k8", "", "would be longer than 16 MiB"},
    {"yes", "[User]\nconcatenate = yes\n", "User", "concatenate", true, ""},
    {"TRUE", "[User]\nconcatenate = TRUE\n", "User", "concatenate", true, ""},
    {"On", "[User]\nconcatenate = On\n", "User", "concatenate", true, ""},
    {"1", "[User]\nconcatenate = 1\n", "User", "concatenate", true, ""},
    {"No", "[User]\nconcatenate = No\n", "User", "concatenate", false, ""},
    {"fAlSe", "[User]\nconcatenate = fAlSe\n", "User", "concatenate", false, ""},
    {"OFF", "[User]\nconcatenate = OFF\n", "User", "concatenate", false, ""},
    {"0", "[User]\nconcatenate = 0\n", "User", "concatenate", false, ""},
    {"not a boolean", "[User]\nconcatenate = maybe\n", "User", "concatenate", false,
     "Ketrun.ini, line 2: 'maybe' is not a yes/no word"},
    {"repeated section", "[User]\na = 1\n[User]\n", "User", "a", "",
     "Ketrun.ini, line 3: section 'User' appears a second time"},
    {"repeated key", "[User]\na = 1\nA = 2\n", "User", "a", "",
     "Ketrun.ini, line 3: the key 'a' appears a second time"},
    {"key before a section", "a = 1\n[User]\n", "User", "a", "",
     "Ketrun.ini, line 1: the key 'a' stands outside any section"},
    {"junk line", "[User]\na = 1\njunk\n", "User", "a", "", "Ketrun.ini, line 3: a line that is neither"},
    {"key line without a key", "[User]\n = 1\n", "User", "a", "", "Ketrun.ini, line 2: a key line without a key"},
    {"indented key after a header", "[User]\n  a = 1\n  b = 2\n", "User", "b", "2", ""},
    {"missing key", "[User]\n", "User", "toolchange", "", "Ketrun.ini: no key 'toolchange' in section 'User'"},
    {"missing file", "none", "User", "extension", "", "Ketrun.ini: no section 'User'"},
};

TEST_F(SettingsFile, ReadingRules)
{
    for (const ReadCase& c : read_cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so the file of the previous case has to go first; removing a
        // file that does not exist is no error here.
        fs::remove(file_);
        if (c.text != "none")
            write(c.text);
        if (c.error.empty()) {
            // config_read takes the key before the section, the reverse of the order in the table.
            EXPECT_EQ(config_read(c.key, c.section, file_), c.expected);
        } else {
            const std::string error = error_of([&] { config_read(c.key, c.section, file_); });
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST_F(SettingsFile, StoresRewriteTheWholeFileInTheWrittenForm)
{
    check_configfile(file_);
    // The three stores build on each other through the file: each has to keep what the earlier
    // ones wrote, or the text below would lack a change.
    config_save("commentchar", "#", "User", sink_, file_);
    config_save("toolchange", "", "Default", sink_, file_);
    config_save("concatenate", "No", "User", sink_, file_);
    EXPECT_EQ(contents(), native_text("[Default]\nextension = gcode\ncommentchar = ;\ntoolchange = \nconcatenate = Yes\n\n"
                                 "[User]\nextension = gcode\ncommentchar = #\ntoolchange = M0\nconcatenate = No\n\n"));
    EXPECT_EQ(config_read_text("commentchar", "User", file_), "#");
    // An empty value is kept as a key with nothing after the "=", so it reads back as "" and does
    // not raise the error for a missing key.
    EXPECT_EQ(config_read_text("toolchange", "Default", file_), "");
    EXPECT_FALSE(config_read_flag("concatenate", "User", file_));
    EXPECT_EQ(folder_names(), Names{"Ketrun.ini"});
}

TEST_F(SettingsFile, PercentSignsAndLineBreaksReadBackExactly)
{
    check_configfile(file_);
    // The value holds what the file format gives a meaning to: a lone '%', something that looks
    // like a reference, a doubled '%' and an empty line. config_save takes it as plain text, so
    // %(extension)s has to come back literally and not as "gcode".
    const std::string value = "M3 S50% %(extension)s\n\nM0 %%";
    config_save("toolchange", value, "User", sink_, file_);
    // Each '%' is doubled, so "%%" becomes four. The empty middle line is written as a single tab,
    // which marks it as part of the value.
    EXPECT_NE(contents().find(native_text("toolchange = M3 S50%% %%(extension)s\n\t\n\tM0 %%%%\n")), std::string::npos);
    EXPECT_EQ(config_read_text("toolchange", "User", file_), value);
}

TEST_F(SettingsFile, StoreKeepsOtherRawValuesAndOrderAddsMissingKeysAndDropsComments)
{
    // The toolchange here is a real reference. The rewrite has to carry over its raw text, because
    // storing the expanded value would cut its link to extension.
    write(
        "# mine\n[User]\nToolchange = M0 (%(extension)s)\n; note\nextension: nc ; x\n  more\n\n[Default]\nextension = "
        "gcode\n");
    // The key is given in mixed case and is missing from the section: it is written in lower case
    // at the section's end, and the log entry is found all the same.
    config_save("Concatenate", "No", "User", sink_, file_);
    EXPECT_EQ(contents(),
              native_text("[User]\ntoolchange = M0 (%(extension)s)\nextension = nc ; x\n\tmore\nconcatenate = No\n\n"
                     "[Default]\nextension = gcode\n\n"));
    EXPECT_EQ(log_, std::vector<std::string>{"The CONCATENATION check box was updated\n"});
}

TEST_F(SettingsFile, EachKeyLogsItsEntryBeforeTheFileIsWritten)
{
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"extension", "The EXTENSION was updated\n"},
        {"commentchar", "The CHARACTER used for comments was updated\n"},
        {"toolchange", "The TOOL CHANGE gcode line was updated\n"},
        {"concatenate", "The CONCATENATION check box was updated\n"},
    };
    check_configfile(file_);
    for (const auto& [key, entry] : entries) {
        const std::string before = contents();
        std::vector<std::string> seen;
        // The sink reads the file at the moment of the entry, so a write ahead of it would show up
        // as text other than before. The value "1" suits the whole list, as it is also a valid
        // yes/no word for concatenate.
        config_save(
            key, "1", "Default", [&](std::string_view e) { seen.emplace_back(std::string(e) + "|" + contents()); },
            file_);
        EXPECT_EQ(seen, std::vector<std::string>{entry + "|" + before});
        EXPECT_EQ(config_read_text(key, "Default", file_), "1");
    }
}

TEST_F(SettingsFile, RefusedStoresLogAndWriteNothing)
{
    // A store needs a section that is already there. A missing file is treated as one without
    // sections, which is why the first and the last case give the same error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[Default]\nextension = gcode\n", "Ketrun.ini: no section 'User'"},
        {"[User]\nextension = gcode\njunk\n", "Ketrun.ini, line 3: a line that is neither"},
        {"none", "Ketrun.ini: no section 'User'"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        fs::remove(file_);
        if (text != "none")
            write(text);
        const std::string got = error_of([&] { config_save("extension", "nc", "User", sink_, file_); });
        EXPECT_NE(got.find(error), std::string::npos) << got;
        // The section and the whole file are checked before the entry is logged, so a refused
        // store does not claim an update.
        EXPECT_TRUE(log_.empty());
        // A store to a missing file must not create it; that is left to check_configfile.
        EXPECT_EQ(folder_names(), text == "none" ? Names{} : Names{"Ketrun.ini"});
        if (text != "none")
            EXPECT_EQ(contents(), text);
    }
    // The last case has removed the file. With a factory file in place the section exists, so the
    // throw can only come from the unknown key.
    check_configfile(file_);
    EXPECT_THROW(config_save("colour", "red", "User", sink_, file_), SettingsError);
    EXPECT_EQ(contents(), factory_file);
}

TEST_F(SettingsFile, AFailedWriteComesAfterTheEntryAndLeavesTheEarlierFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is made with a POSIX file size limit";
#else
    // This has to happen before the limit is lowered, as the text itself is longer than 8 bytes.
    write("[User]\nextension = gcode\n");
    // A write beyond the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with EFBIG instead, which is the "File too large" expected
    // below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Copying the old limits leaves the hard limit as it is. Only the soft one is lowered, which a
    // process may raise again without special rights.
    rlimit small = old;
    small.rlim_cur = 8;  // a "full disk" for any file longer than 8 bytes
    ::setrlimit(RLIMIT_FSIZE, &small);
    // error_of turns the exception into text, so the line that restores the limit is reached, and
    // it runs before the checks, which read files and may print.
    const std::string error = error_of([&] { config_save("extension", "nc", "User", sink_, file_); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(error, "Could not write " + file_.string() + ": File too large");
    // The entry stays in the log although the store failed, since it is made before the write and
    // not taken back.
    EXPECT_EQ(log_, std::vector<std::string>{"The EXTENSION was updated\n"});
    EXPECT_EQ(contents(), "[User]\nextension = gcode\n");
    // The failed write must not leave a partial file beside the earlier one.
    EXPECT_EQ(folder_names(), Names{"Ketrun.ini"});
#endif
}

TEST_F(SettingsFile, AFolderNamedKetrunIniIsAFileError)
{
    fs::create_directory(file_);
    check_configfile(file_);  // something exists: left alone
    // A missing file reads as one without sections, but a path that exists and cannot be read is a
    // FileError, for reading and storing alike.
    EXPECT_THROW(config_read("extension", "User", file_), FileError);
    EXPECT_THROW(config_save("extension", "nc", "User", sink_, file_), FileError);
    EXPECT_TRUE(log_.empty());
    const StartupSettings startup = read_startup_defaults(file_);
    // Trouble with the file as a whole is reported once, not once for each of the four keys, and
    // the values are then the factory ones.
    ASSERT_EQ(startup.problems.size(), 1u);
    EXPECT_NE(startup.problems[0].find("Is a directory"), std::string::npos) << startup.problems[0];
    EXPECT_EQ(startup.values.toolchange, "M0 ==== TOOL CHANGE ====");
}

TEST_F(SettingsFile, StartupFallsBackPerKeyAndLeavesTheFileUntouched)
{
    struct Case {
        std::string text;  // none: no file
        Settings values;
        std::vector<std::string> problems;  // parts of each problem, in order
    };
    const Settings factory = factory_settings("Default");
    const std::vector<Case> cases = {
        {factory_file, factory, {}},
        {"[Default]\nextension = nc\ncommentchar = #\ntoolchange = M6\nconcatenate = off\n",
         {"nc", "#", "M6", false},
         {}},
        {"[Default]\nextension = nc\ncommentchar = 50%\nconcatenate = maybe\n",
         {"nc", ";", "M0 ==== TOOL CHANGE ====", true},
         {"line 3: a '%'", "Ketrun.ini: no key 'toolchange' in section 'Default'",
          "line 4: 'maybe' is not a yes/no word"}},
        {"[User]\nextension = nc\n", factory, {"Ketrun.ini: no section 'Default'"}},
        {"[Default]\nextension = nc\njunk\n", factory, {"Ketrun.ini, line 3: a line that is neither"}},
        {"none", factory, {"Ketrun.ini: no section 'Default'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove(file_);
        if (c.text != "none")
            write(c.text);
        const StartupSettings got = read_startup_defaults(file_);
        EXPECT_EQ(got.values.extension, c.values.extension);
        EXPECT_EQ(got.values.commentchar, c.values.commentchar);
        EXPECT_EQ(got.values.toolchange, c.values.toolchange);
        EXPECT_EQ(got.values.concatenate, c.values.concatenate);
        // The count has to match before the loop below uses the expected positions as indexes.
        ASSERT_EQ(got.problems.size(), c.problems.size());
        for (std::size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_NE(got.problems[i].find(c.problems[i]), std::string::npos) << got.problems[i];
        // Reading at start-up must not create the file, even when it is missing and the factory
        // values are given.
        if (c.text == "none")
            EXPECT_FALSE(fs::exists(file_));
        else
            EXPECT_EQ(contents(), c.text);
    }
}

}  // namespace
}  // namespace ketrun
