/*
 * Checks how the pieces of a job are cut into numbered lines, and what passes from one piece to
 * the next. Pieces are given either as text in memory or as the path of a file in a TempFolder,
 * which the tests on block reading, overlong lines, missing files and progress need. Moves are
 * checked through the sink handed to read_job, line counts, warnings and cancelling through the
 * JobReading it returns.
 */
#include "files/errors.h"
#include "files/file_handles.h"
#include "recording_sink.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace ketrun::gcode {
namespace {

using ketrun::testing::TempFolder;
using ketrun::testing::write_file;
using testing::read_text;

struct LineEndCase {
    const char* name;
    std::string text;
    const char* expected;
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, EachEndsALineAndLinesCountFromOne)
{
    EXPECT_EQ(read_text(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Text, LineEnds,
    ::testing::Values(
        LineEndCase{"mixed", "G0 X1\r\nG0 X2\rG0 X3\nG0 X4",
                    "1:1 rapid 1.0000 0.0000 0.0000\n1:2 rapid 2.0000 0.0000 0.0000\n"
                    "1:3 rapid 3.0000 0.0000 0.0000\n1:4 rapid 4.0000 0.0000 0.0000\n"},
        LineEndCase{"empty_lines_count", "\n\r\n\rG0 X1\n", "1:4 rapid 1.0000 0.0000 0.0000\n"},
        LineEndCase{"cr_cr_lf_is_two_line_ends", "G0 X1\r\r\nG0 X2\n",
                    "1:1 rapid 1.0000 0.0000 0.0000\n1:3 rapid 2.0000 0.0000 0.0000\n"}),
    [](const ::testing::TestParamInfo<LineEndCase>& info) { return std::string(info.param.name); });

// Lines and CR LF pairs that straddle the reader's blocks are read whole.
TEST(JobReader, LinesAcrossBlockBoundariesAreReadWhole)
{
    TempFolder folder;
    std::string text;
    const std::string line = "G1 X1.25 Y2.5 F300\r\n";
    // Whole lines of 20 bytes are added until three blocks are filled, so the division below gives
    // the exact number of lines.
    while (text.size() < 3 * io_block_size)
        text += line;
    write_file(folder / "big.ngc", text);
    Job job;
    job.pieces.push_back({Slot::main, folder / "big.ngc", {}});
    struct Counter : MoveSink {
        std::uint64_t moves = 0;
        // Both values are exact in binary, so == is sound. A line cut in two or joined to its
        // neighbour would miss this end point or change the count.
        void move(const Move& m) override { moves += m.end.x == 1.25 && m.end.y == 2.5; }
    } counter;
    const JobReading reading = read_job(job, counter);
    const std::uint64_t lines = text.size() / line.size();
    EXPECT_EQ(reading.piece_lines, std::vector<std::uint64_t>{lines});
    EXPECT_EQ(counter.moves, lines);
    EXPECT_EQ(reading.warnings.total(), 0u);
}

TEST(JobReader, AnOverlongLineIsAWarningAndTheNextIsRead)
{
    TempFolder folder;
    write_file(folder / "long.ngc", "G0 X1\n(" + std::string(max_line_length + 10, 'x') + ")\nG0 X2\n");
    Job job;
    job.pieces.push_back({Slot::main, folder / "long.ngc", {}});
    testing::RecordingSink sink;
    const JobReading reading = read_job(job, sink);
    sink.add_warnings(reading.warnings);
    EXPECT_EQ(sink.trace, "1:1 rapid 1.0000 0.0000 0.0000\n1:3 rapid 2.0000 0.0000 0.0000\n"
                          "1:2 warning: line longer than 65536 bytes; skipped\n");
}

// G20 and G91 are set in the first piece alone. In the second, X1 twice gives 25.4 and then 50.8;
// without G91 the second move would stay at 25.4.
TEST(JobReader, ModesCarryOverFromPieceToPieceAndLinesRestart)
{
    Job job;
    job.pieces.push_back({Slot::main, {}, "G20\nG91\n"});
    job.pieces.push_back({Slot::clean, {}, "G0 X1\nG0 X1\n"});
    testing::RecordingSink sink;
    const JobReading reading = read_job(job, sink);
    EXPECT_EQ(sink.trace, "1:1 inch\n2:1 rapid 25.4000 0.0000 0.0000\n2:2 rapid 50.8000 0.0000 0.0000\n");
    EXPECT_EQ(reading.piece_lines, (std::vector<std::uint64_t>{2, 2}));
}

// X9 stands after the first piece's closing percent and must not appear, while the second piece is
// read from its own opening percent.
TEST(JobReader, AClosingPercentEndsItsPieceOnly)
{
    Job job;
    job.pieces.push_back({Slot::main, {}, "%\nG0 X1\n%\nG0 X9\n"});
    job.pieces.push_back({Slot::clean, {}, "%\nG0 X2\n%\n"});
    testing::RecordingSink sink;
    read_job(job, sink);
    EXPECT_EQ(sink.trace, "1:2 rapid 1.0000 0.0000 0.0000\n2:2 rapid 2.0000 0.0000 0.0000\n");
}

TEST(JobReader, AFileThatCantBeReadThrowsNamingIt)
{
    TempFolder folder;
    Job job;
    job.pieces.push_back({Slot::main, folder / "missing.ngc", {}});
    testing::RecordingSink sink;
    try {
        read_job(job, sink);
        // Reached only if read_job returns normally.
        FAIL() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), folder / "missing.ngc");
    }
}

TEST(JobReader, ProgressReportsBytesAndCanCancel)
{
    TempFolder folder;
    // Nothing but line ends: the bytes are counted, but no move is made.
    write_file(folder / "a.ngc", std::string(3 * io_block_size, '\n'));
    Job job;
    job.pieces.push_back({Slot::main, folder / "a.ngc", {}});
    job.pieces.push_back({Slot::clean, folder / "a.ngc", {}});
    EXPECT_EQ(job_bytes(job), 6 * io_block_size);
    testing::RecordingSink sink;
    std::uint64_t last = 0;
    // The count runs on across both pieces: it never falls, and ends at the total of six blocks.
    const JobReading whole = read_job(job, sink, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 6 * io_block_size);
        EXPECT_GE(done, last);
        last = done;
        return true;
    });
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(last, 6 * io_block_size);
    // Returning false stops the reading, here at the first report of at least one block.
    const JobReading cancelled = read_job(job, sink, [](std::uint64_t done, std::uint64_t) { return done < io_block_size; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.piece_lines.empty());
}

}  // namespace
}  // namespace ketrun::gcode
