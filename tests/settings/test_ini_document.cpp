// The INI dialect in memory: the written form and what reads back from it.
#include "settings/ini_document.h"

#include <gtest/gtest.h>

namespace ketrun {
namespace {

TEST(IniDocument, WritesSectionsAndKeysInOrderWithTheGivenLineEnd)
{
    // The input mixes a comment, a colon, mixed-case keys and an empty value, so the exact text
    // expected below pins down the written form: the comment goes, keys turn lower case, and " = "
    // separates key and value, leaving a trailing blank after an empty one.
    const IniDocument doc =
        IniDocument::parse("# note\n[User]\nToolChange: M0\nExtension =\n\n[Default]\ncommentchar = ;\n");
    EXPECT_EQ(doc.serialize("\r\n"),
              "[User]\r\ntoolchange = M0\r\nextension = \r\n\r\n[Default]\r\ncommentchar = ;\r\n\r\n");
}

TEST(IniDocument, SetRawReplacesInPlaceAndAppendsNewKeysAtTheSectionEnd)
{
    IniDocument doc = IniDocument::parse("[A]\nx = 1\ny = 2\n[B]\nz = 3\n");
    // Keys match without regard to case, so "X" overwrites x where it stands, while the new w goes
    // behind y and before [B]. A section is not created on demand, hence the throw for "C".
    doc.set_raw("A", "X", "10");
    doc.set_raw("A", "w", "4");
    EXPECT_EQ(doc.serialize("\n"), "[A]\nx = 10\ny = 2\nw = 4\n\n[B]\nz = 3\n\n");
    EXPECT_THROW(doc.set_raw("C", "x", "1"), SettingsError);
}

TEST(IniDocument, MultiLineValuesReadBackAsWritten)
{
    struct Case {
        std::string raw, written, read_back;
    };
    const std::vector<Case> cases = {
        {"a\nb", "k = a\n\tb\n", "a\nb"},
        {"a\n\nb", "k = a\n\t\n\tb\n", "a\n\nb"},
        {"\nb", "k = \n\tb\n", "\nb"},
        {"", "k = \n", ""},
        {"x = y\n[Evil]", "k = x = y\n\t[Evil]\n", "x = y\n[Evil]"},
        {"a\r[Evil]\r\nb", "k = a\n\t[Evil]\n\tb\n", "a\n[Evil]\nb"},  // any line end stays inside the value
        {"a\n", "k = a\n", "a"},                                       // trailing empty lines are dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        IniDocument doc;
        doc.add_section("S");
        doc.set_raw("S", "k", c.raw);
        const std::string text = doc.serialize("\n");
        EXPECT_EQ(text, "[S]\n" + c.written + "\n");
        const IniDocument again = IniDocument::parse(text);
        // A single section shows that the value line "[Evil]" did not become a header: the tab in
        // front makes it a continuation of k.
        EXPECT_EQ(again.sections().size(), 1u);
        EXPECT_EQ(again.value("S", "k"), c.read_back);
    }
}

TEST(IniDocument, EscapedPercentReadsBackExactly)
{
    for (const std::string value : {"50%", "%(k)s", "%%", "a%b%%c%"}) {
        IniDocument doc;
        doc.add_section("S");
        // set_raw takes text in which '%' already has its file meaning, so a literal "50%" has to
        // go in as "50%%".
        doc.set_raw("S", "k", escape_percent(value));
        EXPECT_EQ(IniDocument::parse(doc.serialize("\n")).value("S", "k"), value);
    }
}

TEST(IniDocument, ManyReferencesToEmptyValuesDoNotHang)
{
    // Without expanding each key once, this would take 1000^10 steps.
    std::string text = "[S]\nk0 =\n";
    // The chain ends at the empty k0, so the expanded text never grows and a limit on its length
    // could not stop the work.
    for (int level = 1; level <= 10; ++level) {
        text += "k" + std::to_string(level) + " = ";
        for (int i = 0; i < 1000; ++i)
            text += "%(k" + std::to_string(level - 1) + ")s";
        text += "\n";
    }
    EXPECT_EQ(IniDocument::parse(text).value("S", "k10"), "");
}

}  // namespace
}  // namespace ketrun
