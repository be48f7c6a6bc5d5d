// What LinuxCNC's interpreter can't judge for us (it stops at the first
// error): warnings and their lines, skipped lines changing nothing, events.
// The geometry itself is compared with LinuxCNC by scripts/check-rs274.sh.
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace ketrun::gcode {
namespace {

using testing::read_text;

// One program and the whole trace it must give. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct ProgramCase {
    const char* name;
    const char* program;
    const char* expected;
};

// Each case is read as a new job through read_text, so no mode, parameter or position passes from
// one case to the next.
class Interpreter : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Interpreter, ReadsTheProgram)
{
    // The whole trace is compared, so an extra move or warning fails a case just as a missing one
    // does. The program is printed on failure because the trace shows only line numbers.
    EXPECT_EQ(read_text(GetParam().program), GetParam().expected) << GetParam().program;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Interpreter,
    ::testing::Values(
        ProgramCase{"blanks_inside_words", "G 1 X 1 . 5 F 1 0 0\n", "1:1 line 1.5000 0.0000 0.0000 f 100.0000\n"},
        ProgramCase{"inches_become_mm", "G20 G0 X1\nG1 Y1 F10\n",
                    "1:1 inch\n1:1 rapid 25.4000 0.0000 0.0000\n1:2 line 25.4000 25.4000 0.0000 f 254.0000\n"},
        ProgramCase{"bad_line_is_skipped_and_reading_goes_on", "G0 X1\nG0 X[1/0]\nG0 X2\n",
                    "1:1 rapid 1.0000 0.0000 0.0000\n1:3 rapid 2.0000 0.0000 0.0000\n"
                    "1:2 warning: division by zero; line skipped\n"},
        ProgramCase{"skipped_line_changes_no_mode", "G1 X10 F100\nG91 G2 X11 R0.1\nG0 X5\n",
                    "1:1 line 10.0000 0.0000 0.0000 f 100.0000\n1:3 rapid 5.0000 0.0000 0.0000\n"
                    "1:2 warning: arc radius too small to reach the end point; line skipped\n"},
        ProgramCase{"arc_that_does_not_close", "G1 X10 F100\nG2 X0 Y5 I-5 J0\n",
                    "1:1 line 10.0000 0.0000 0.0000 f 100.0000\n"
                    "1:2 warning: the arc's end isn't on its circle: radius 5.0000 at the start, 7.0711 at the end; "
                    "line skipped\n"},
        ProgramCase{"full_circle_without_end_words", "G0 X10\nG2 I-10 F50\n",
                    "1:1 rapid 10.0000 0.0000 0.0000\n1:2 arc 10.0000 0.0000 0.0000 cw c 0.0000 0.0000 0.0000 f 50.0000\n"},
        // A cycle that would not end in a sane time is refused, with no move
        // of it made and no mode changed: the line after it moves in G0.
        ProgramCase{"cycle_of_too_many_repeats_or_pecks",
                    "F100\nG0 Z5\nG91 G81 X1 Z-1 R-4 L2000000\nG90 G83 X1 Y1 Z-10 R1 Q0.000001\nX5\n",
                    "1:2 rapid 0.0000 0.0000 5.0000\n1:5 rapid 5.0000 0.0000 5.0000\n"
                    "1:3 warning: more than 1000000 holes and pecks on one line (L or Q); line skipped\n"
                    "1:4 warning: more than 1000000 holes and pecks on one line (L or Q); line skipped\n"},
        ProgramCase{"cycle_code_without_axis_words", "F100\nG81 R1\n",
                    "1:2 warning: all axes missing with a canned cycle's code; line skipped\n"},
        ProgramCase{"unsupported_codes", "G41 D1\nG33 X1 K1\nO100 sub\nM123\nG0 X1\n",
                    "1:5 rapid 1.0000 0.0000 0.0000\n"
                    "1:1 warning: G41 (cutter compensation) is not supported; line skipped\n"
                    "1:2 warning: G33 is not supported; line skipped\n"
                    "1:3 warning: O-words (subroutines, loops) are not supported; line skipped\n"
                    "1:4 warning: unknown code M123; line skipped\n"},
        ProgramCase{"accepted_without_effect", "G17 G40 G49 G64 P0.001 G80\nG61 G54 M3 S3000 M8 M400\nG0 X1\n",
                    "1:3 rapid 1.0000 0.0000 0.0000\n"},
        ProgramCase{"machine_rejects_the_factory_toolchange_line", "M0 ==== TOOL CHANGE ====\n",
                    "1:1 warning: bad character '='; line skipped\n"},
        ProgramCase{"nested_comment", "(a (b) ) G0 X1\n",
                    "1:1 warning: nested comment\n1:1 warning: bad character ')'; line skipped\n"},
        ProgramCase{"assignments_take_effect_at_the_end_of_the_line", "#1=5\n#1=1 #2=#1 G0 X#1 Y#2\nG0 Y#2 Z#1\n",
                    "1:2 rapid 5.0000 0.0000 0.0000\n1:3 rapid 5.0000 5.0000 1.0000\n"},
        ProgramCase{"named_parameter_read_before_it_is_set", "G0 X#<depth>\n#<depth>=2\nG0 X#<DEPTH>\n",
                    "1:3 rapid 2.0000 0.0000 0.0000\n1:1 warning: named parameter not defined; line skipped\n"},
        ProgramCase{"expression_errors", "G0 X[SQRT[-1]]\nG0 X[LN[0]]\nG0 X[ACOS[2]]\nG0 X#6000\n",
                    "1:1 warning: square root of a negative number; line skipped\n"
                    "1:2 warning: logarithm of a number not above zero; line skipped\n"
                    "1:3 warning: argument of ACOS or ASIN out of range; line skipped\n"
                    "1:4 warning: parameter number out of range; line skipped\n"},
        ProgramCase{"feed_move_without_feed", "G1 X1\n", "1:1 warning: feed move with a feed rate of zero; line skipped\n"},
        ProgramCase{"inverse_time_needs_f_on_each_move", "G93 G1 X1 F2\nG1 X2\n",
                    "1:1 line 1.0000 0.0000 0.0000 f 2.0000\n"
                    "1:2 warning: inverse time (G93) move without an F word; line skipped\n"},
        ProgramCase{"axis_words_without_motion", "X1\n", "1:1 warning: axis words without a motion code; line skipped\n"},
        ProgramCase{"two_codes_of_one_group", "G0 G1 X1\n",
                    "1:1 warning: two G codes from the same group (G0, G1); line skipped\n"},
        ProgramCase{"repeated_word", "G0 X1 X2\n", "1:1 warning: more than one X word on one line; line skipped\n"},
        ProgramCase{"events", "G4 P2.5\nM6 T2\nM2\n", "1:1 dwell 2.5000\n1:2 tool change\n1:3 end\n"},
        ProgramCase{"program_end_resets_modes_and_reading_goes_on", "G91 G0 X1\nM30\nG0 X5\n",
                    "1:1 rapid 1.0000 0.0000 0.0000\n1:2 end\n1:3 rapid 5.0000 0.0000 0.0000\n"},
        ProgramCase{"home_makes_the_next_move_a_new_path", "G1 X5 F100\nG28 Z3\nX1 Y1\n",
                    "1:1 line 5.0000 0.0000 0.0000 f 100.0000\n1:2 rapid 5.0000 0.0000 3.0000\n"
                    "1:3 line new 1.0000 1.0000 0.0000 f 100.0000\n"
                    "1:2 warning: G28 goes to a position the machine keeps; the next move starts a new path\n"},
        ProgramCase{"g92_shifts_program_coordinates", "G0 X10\nG92 X0\nG0 X1\nG92.1\nG0 Y1\n",
                    "1:1 rapid 10.0000 0.0000 0.0000\n1:3 rapid 1.0000 0.0000 0.0000\n1:5 rapid 11.0000 1.0000 0.0000\n"},
        ProgramCase{"percent_and_block_delete", "%\n/G0 X3\n%\n", "1:2 rapid 3.0000 0.0000 0.0000\n"},
        ProgramCase{"nothing_is_read_after_the_closing_percent", "%\nG0 X1\n%\n\nG0 X2\nG0 X3\n",
                    "1:2 rapid 1.0000 0.0000 0.0000\n"
                    "1:5 warning: the program ended at the closing '%'; this line and the rest of the file are not "
                    "read\n"},
        ProgramCase{"a_percent_not_opening_the_file_ends_nothing", "G0 X1\n%\nG0 X2\n",
                    "1:1 rapid 1.0000 0.0000 0.0000\n1:3 rapid 2.0000 0.0000 0.0000\n"},
        ProgramCase{"program_end_clears_the_feed", "G1 X1 F100\nM2\nG1 X2\n",
                    "1:1 line 1.0000 0.0000 0.0000 f 100.0000\n1:2 end\n"
                    "1:3 warning: feed move with a feed rate of zero; line skipped\n"}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

// An expression nested far too deep must come back as an ordinary skipped line. Reaching the
// comparison at all shows that the reader returned.
TEST(InterpreterLimits, DeepNestingIsAWarningNotACrash)
{
    // The brackets balance and hold a plain 1, so the depth is the only thing to object to.
    const std::string deep = "G0 X" + std::string(5000, '[') + "1" + std::string(5000, ']') + "\n";
    EXPECT_EQ(read_text(deep), "1:1 warning: expression nested too deeply; line skipped\n");
}

// A file with an error on each line must not grow the kept list without bound, yet the total must
// still tell how many there were.
TEST(InterpreterLimits, KeepsTheFirstThousandWarningsAndCountsTheRest)
{
    std::string program;
    // An X without a number gives exactly one warning per line, so the number of warnings equals
    // the number of lines and warning n belongs to line n.
    for (int i = 0; i < 1500; ++i)
        program += "G0 X\n";
    // The job is built here rather than through read_text, which returns only the trace and not
    // the JobReading with its total.
    Job job;
    job.pieces.push_back({Slot::main, {}, program});
    testing::RecordingSink sink;
    const JobReading reading = read_job(job, sink);
    // kept() is capped while total() goes on counting: 1500 warnings raised, kept_limit of them
    // stored.
    EXPECT_EQ(reading.warnings.kept().size(), Warnings::kept_limit);
    EXPECT_EQ(reading.warnings.total(), 1500u);
    EXPECT_EQ(reading.warnings.kept().back().source.line, 1000u);
}

}  // namespace
}  // namespace ketrun::gcode
