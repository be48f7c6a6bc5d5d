/*
 * Checks that output_name swaps the extension of a path's last component for the given one, with a
 * table of input path, extension without its dot, and whole path expected.
 */
#include "processing/output_name.h"

#include <gtest/gtest.h>

namespace ketrun {
namespace {

struct NameCase {
    const char* input;
    const char* extension;
    const char* expected;
};

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, ReplacesTheExtensionOfTheLastComponentOnly)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(output_name(c.input, c.extension).string(), c.expected);
}

// The dot in the folder rev.2 doesn't count. Names such as .ngc and ..ngc have no extension, so
// one is added, while .hidden.ngc has one. An empty extension still leaves the dot.
INSTANTIATE_TEST_SUITE_P(
    Rule, OutputName,
    ::testing::Values(NameCase{"C:/cnc/sign.ngc", "gcode", "C:/cnc/sign.gcode"},
                      NameCase{"C:/cnc/rev.2/sign", "gcode", "C:/cnc/rev.2/sign.gcode"},
                      NameCase{"sign.tap.ngc", "gcode", "sign.tap.gcode"},
                      NameCase{".ngc", "gcode", ".ngc.gcode"},
                      NameCase{"jobs/..ngc", "gcode", "jobs/..ngc.gcode"},
                      NameCase{"jobs/.hidden.ngc", "gcode", "jobs/.hidden.gcode"},
                      NameCase{"part", "gcode", "part.gcode"},
                      NameCase{"sign.", "gcode", "sign.gcode"},
                      NameCase{"/jobs/sign.ngc", "", "/jobs/sign."},
                      NameCase{"/jobs/sign.ngc", "ngc", "/jobs/sign.ngc"}));

}  // namespace
}  // namespace ketrun
