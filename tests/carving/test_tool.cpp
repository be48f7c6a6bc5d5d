/*
 * Pins a Tool both as text and as a cutting profile. label() is the text for display, argument()
 * the form that parse_tool_argument reads back, and height_at() and reach() are each other's
 * inverse for V-bits and ball tools up to the radius. A ParsedTool holds either a tool and an
 * empty error, or no tool and the whole message. A Tool literal gives the kind, the angle in
 * degrees and the diameter in millimetres.
 */
#include "carving/tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ketrun::carving {
namespace {

struct ShownTool {
    Tool tool;
    const char* label;
    const char* argument;
};

TEST(Tool, LabelAndArgumentShowUpToThreeDecimalsWithoutTrailingZeros)
{
    // The degree sign is written as its two UTF-8 bytes, so the expected text doesn't depend on
    // the encoding of this source. 3.1749999 rounds up to 3.175, and 0.0004 is lost below the
    // third decimal and shows as 0.
    const std::vector<ShownTool> cases = {
        {{ToolKind::vbit, 60, 12.7}, "V-bit 60\xC2\xB0, 12.7 mm", "v60:12.7"},
        {{ToolKind::vbit, 90, 6.35}, "V-bit 90\xC2\xB0, 6.35 mm", "v90:6.35"},
        {{ToolKind::vbit, 22.5, 3.0}, "V-bit 22.5\xC2\xB0, 3 mm", "v22.5:3"},
        {{ToolKind::flat, 0, 3.175}, "Flat 3.175 mm", "flat:3.175"},
        {{ToolKind::flat, 0, 3.1749999}, "Flat 3.175 mm", "flat:3.175"},
        {{ToolKind::ball, 0, 6.35}, "Ball 6.35 mm", "ball:6.35"},
        {{ToolKind::ball, 0, 0.0004}, "Ball 0 mm", "ball:0"},
        {{ToolKind::flat, 0, 1234.5}, "Flat 1234.5 mm", "flat:1234.5"},
    };
    for (const ShownTool& c : cases) {
        EXPECT_EQ(c.tool.label(), c.label);
        EXPECT_EQ(c.tool.argument(), c.argument);
    }
}

TEST(Tool, DefaultIsAHalfInchSixtyDegreeVBit)
{
    // The angle is the full angle between the two sides, so each side leans 30 degrees from the
    // axis.
    EXPECT_EQ(default_tool(), (Tool{ToolKind::vbit, 60, 12.7}));
    EXPECT_EQ(default_tool().label(), "V-bit 60\xC2\xB0, 12.7 mm");
}

TEST(ToolArgument, ReadsEachShape)
{
    // Flat and ball texts name no angle; their rows expect 60, the same as the default tool's.
    const std::vector<std::pair<const char*, Tool>> cases = {
        {"v60:12.7", {ToolKind::vbit, 60, 12.7}},
        {"V90:6.35", {ToolKind::vbit, 90, 6.35}},
        {"v0.5:1e1", {ToolKind::vbit, 0.5, 10}},
        {"flat:3.175", {ToolKind::flat, 60, 3.175}},
        {"FLAT:0.1", {ToolKind::flat, 60, 0.1}},
        {"ball:6.35", {ToolKind::ball, 60, 6.35}},
    };
    for (const auto& [text, tool] : cases) {
        const ParsedTool parsed = parse_tool_argument(text);
        // ASSERT rather than EXPECT, because the next line dereferences the tool; a failure ends
        // the loop and skips the remaining cases.
        ASSERT_TRUE(parsed.tool) << text << ": " << parsed.error;
        EXPECT_EQ(*parsed.tool, tool) << text;
        EXPECT_TRUE(parsed.error.empty());
    }
}

TEST(ToolArgument, ArgumentReadsBackAsTheSameTool)
{
    // These sizes have at most three decimals, so argument() loses nothing. A diameter of
    // 3.1749999 would be written as 3.175 and read back as that.
    for (const Tool& tool : {Tool{ToolKind::vbit, 30, 3.175}, Tool{ToolKind::flat, 60, 0.8}, Tool{ToolKind::ball, 60, 25.4}}) {
        const ParsedTool parsed = parse_tool_argument(tool.argument());
        ASSERT_TRUE(parsed.tool) << tool.argument();
        EXPECT_EQ(*parsed.tool, tool);
    }
}

TEST(ToolArgument, RefusesWithTheTextAndTheReason)
{
    // The message tells which part was refused: the general form when there is no colon, then the
    // shape, the angle and the diameter. The limits 0 and 180 are themselves refused, and nan
    // counts as an unreadable angle, not as one out of range. Only the first colon separates, so
    // in v60:12.7:1 the diameter is the part at fault.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", "bad tool '': expected v<angle>:<diameter>, flat:<diameter> or ball:<diameter>"},
        {"v60", "bad tool 'v60': expected v<angle>:<diameter>, flat:<diameter> or ball:<diameter>"},
        {"cone:3", "bad tool 'cone:3': the shape is v<angle>, flat or ball"},
        {"v:3", "bad tool 'v:3': a V-bit is v<angle>:<diameter>, the angle in degrees (v60:12.7)"},
        {"vx60:3", "bad tool 'vx60:3': a V-bit is v<angle>:<diameter>, the angle in degrees (v60:12.7)"},
        {"v0:3", "bad tool 'v0:3': the angle must lie between 0 and 180 degrees"},
        {"v180:3", "bad tool 'v180:3': the angle must lie between 0 and 180 degrees"},
        {"v-30:3", "bad tool 'v-30:3': the angle must lie between 0 and 180 degrees"},
        {"vnan:3", "bad tool 'vnan:3': a V-bit is v<angle>:<diameter>, the angle in degrees (v60:12.7)"},
        {"flat:0", "bad tool 'flat:0': the diameter must be a number of millimetres above 0"},
        {"flat:-1", "bad tool 'flat:-1': the diameter must be a number of millimetres above 0"},
        {"ball:inf", "bad tool 'ball:inf': the diameter must be a number of millimetres above 0"},
        {"ball:1e999", "bad tool 'ball:1e999': the diameter must be a number of millimetres above 0"},
        {"flat:3mm", "bad tool 'flat:3mm': the diameter must be a number of millimetres above 0"},
        {"flat: 3", "bad tool 'flat: 3': the diameter must be a number of millimetres above 0"},
        {"v60:12.7:1", "bad tool 'v60:12.7:1': the diameter must be a number of millimetres above 0"},
    };
    for (const auto& [text, error] : cases) {
        const ParsedTool parsed = parse_tool_argument(text);
        EXPECT_FALSE(parsed.tool) << text;
        EXPECT_EQ(parsed.error, error);
    }
}

// The reach is where the profile climbs to the depth: the two must agree,
// and stop at the radius.
TEST(Tool, ReachIsWhereTheProfileMeetsTheDepth)
{
    // Flat tools are left out: their profile is 0 across the whole width, so no depth leads back
    // to a single distance.
    for (const Tool& tool : {Tool{ToolKind::vbit, 60, 12.7}, Tool{ToolKind::vbit, 120, 3}, Tool{ToolKind::ball, 60, 6}}) {
        for (double d = 0.05; d < tool.radius(); d += 0.05)
            EXPECT_NEAR(tool.reach(tool.height_at(d)), d, 1e-9) << tool.label() << " at " << d;
        // A depth far above the profile's top must stop at the radius, and a depth of zero or less
        // touches nothing.
        EXPECT_DOUBLE_EQ(tool.reach(1e6), tool.radius());
        EXPECT_EQ(tool.reach(0), 0);
        EXPECT_EQ(tool.reach(-1), 0);
    }
    const Tool flat{ToolKind::flat, 60, 3};
    // At the slightest depth a flat tool cuts at its full radius, 3 / 2 = 1.5.
    EXPECT_EQ(flat.reach(0.001), 1.5);
    EXPECT_EQ(flat.height_at(1.4), 0);
}

TEST(Tool, ProfilesAtKnownPoints)
{
    const Tool v90{ToolKind::vbit, 90, 10};
    EXPECT_NEAR(v90.height_at(2), 2, 1e-12);  // 45° each side
    const Tool v60{ToolKind::vbit, 60, 10};
    // With 30 degrees each side the height is 1 / tan(30°), the square root of 3.
    EXPECT_NEAR(v60.height_at(1), std::sqrt(3.0), 1e-12);
    const Tool ball{ToolKind::ball, 60, 10};
    EXPECT_NEAR(ball.height_at(3), 1, 1e-12);  // 5 - sqrt(25 - 9)
    // At the rim the ball has risen by its whole radius: 5 - sqrt(25 - 25) = 5.
    EXPECT_NEAR(ball.height_at(5), 5, 1e-12);
}

}  // namespace
}  // namespace ketrun::carving
