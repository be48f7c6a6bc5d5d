/*
 * Pins the bytes write_pgm puts on disk and the state it leaves behind when it fails. The tests
 * set cells of a DepthMap, write it into a TempFolder, read the file back and split it at the
 * length of pgm_header(map). The header's own text is spelled out in the first test alone; the
 * later ones take it from pgm_header, so a change of wording shows up in one place.
 */
#include "carving/pgm.h"

#include "files/errors.h"
#include "support/error_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "support/child_process.h"
#endif

#include <cstdint>
#include <string>
#include <vector>

namespace ketrun::carving {
namespace {

// The 16-bit samples after the header, in file order.
std::vector<std::uint16_t> samples(const std::string& file, std::size_t header_size)
{
    // The bytes go through unsigned char because a plain char of 0xF4 can be negative and would
    // set the upper bits too: 0x01 0xF4 gives 1 << 8 | 244 = 500.
    std::vector<std::uint16_t> values;
    // An odd last byte is dropped without a word, so the caller asserts the file size before it
    // compares samples.
    for (std::size_t i = header_size; i + 1 < file.size(); i += 2)
        values.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(file[i]) << 8 | static_cast<unsigned char>(file[i + 1])));
    return values;
}

TEST(Pgm, HeaderNamesTheOriginAndTheResolution)
{
    EXPECT_EQ(pgm_header(DepthMap(Grid{-1.5, 2.25, 0.1, 3, 2})),
              "P5\n# origin_mm -1.5 2.25\n# resolution_mm 0.1\n3 2\n65535\n");
    // A negative zero must print as 0, not -0.
    EXPECT_EQ(pgm_header(DepthMap(Grid{-0.0, 0.007, 0.126, 7938, 80})),
              "P5\n# origin_mm 0 0.007\n# resolution_mm 0.126\n7938 80\n65535\n");
}

// The top row of the picture is the map's highest Y; each sample is the
// depth in whole micrometres, big-endian.
TEST(Pgm, RowsFromTheHighestYDownInMicrometres)
{
    testing::TempFolder folder;
    DepthMap map(Grid{0, 0, 0.5, 3, 2});
    // 1.2345 micrometres gives 1 and 1000.6 below gives 1001, so samples are rounded, not cut off.
    // row(0)[0] is left unset and must come out as 0, the fourth sample.
    map.row(1)[0] = 0.0012345f;  // top left
    map.row(1)[1] = 0.5f;
    map.row(1)[2] = 0.0004f;     // under half a micrometre: untouched
    map.row(0)[1] = 1.0006f;
    map.row(0)[2] = 70.0f;       // beyond 65.535 mm: the most
    write_pgm(map, folder / "map.pgm");
    const std::string file = testing::read_file(folder / "map.pgm");
    const std::string header = pgm_header(map);
    ASSERT_EQ(file.size(), header.size() + 3 * 2 * 2);
    EXPECT_EQ(file.substr(0, header.size()), header);
    EXPECT_EQ(samples(file, header.size()), (std::vector<std::uint16_t>{1, 500, 0, 0, 1001, 65535}));
    // Looks at the raw bytes of the second sample, so the byte order is checked without the help
    // of samples().
    EXPECT_EQ(file.substr(header.size() + 2, 2), "\x01\xF4");  // 500
}

TEST(Pgm, ReplacesAnEarlierPictureWhole)
{
    testing::TempFolder folder;
    // Far longer than the new picture, so that a tail left over from the old file would show.
    testing::write_file(folder / "map.pgm", std::string(100000, 'x'));
    DepthMap map(Grid{0, 0, 0.1, 2, 2});
    write_pgm(map, folder / "map.pgm");
    EXPECT_EQ(testing::read_file(folder / "map.pgm"), pgm_header(map) + std::string(8, '\0'));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"map.pgm"}));
}

TEST(Pgm, AFolderThatIsntThereFailsNamingTheFile)
{
    testing::TempFolder folder;
    const std::filesystem::path target = folder / "missing" / "map.pgm";
    EXPECT_EQ(testing::error_of([&] { write_pgm(DepthMap(Grid{0, 0, 0.1, 2, 2}), target); }),
              "Could not write " + target.string() + ": No such file or directory");
    EXPECT_TRUE(folder.names().empty());
}

TEST(Pgm, AFullDiskLeavesTheEarlierPictureAndNoTemporary)
{
#ifdef _WIN32
    GTEST_SKIP() << "a full disk is made with a POSIX file size limit";
#else
    testing::TempFolder folder;
    testing::write_file(folder / "map.pgm", "earlier");
    // 500 x 400 samples of 2 bytes are 400000 bytes, four times the limit below, so the write must
    // fail partway.
    const DepthMap map(Grid{0, 0, 0.1, 500, 400});
    const std::string outcome = testing::run_with_file_size_limit(100000, [&] {
        return testing::error_of([&] { write_pgm(map, folder / "map.pgm"); });
    });
    EXPECT_EQ(outcome, "Could not write " + (folder / "map.pgm").string() + ": File too large");
    EXPECT_EQ(testing::read_file(folder / "map.pgm"), "earlier");
    // The exact set of names also catches a temporary file left beside the picture.
    EXPECT_EQ(folder.names(), (std::set<std::string>{"map.pgm"}));
#endif
}

}  // namespace
}  // namespace ketrun::carving
