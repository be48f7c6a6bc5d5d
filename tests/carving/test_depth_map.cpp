/*
 * Checks how choose_grid lays pixels over an extent and how DepthMap stores depths on such a grid.
 * Centres must fall on multiples of the pitch, because grids made for different extents can then
 * share centres to the last bit. When a side would hold too many pixels the pitch grows, and the
 * choice says so. The later tests cover the map itself: what it refuses to allocate, its range
 * checks, and its sums over the pixels.
 */
#include "carving/depth_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace ketrun::carving {
namespace {

// Two opposite corners are enough, since add grows the box to hold each point. The Z values only
// fill the third coordinate; the checks here look at X and Y.
gcode::Bounds bounds(double x0, double y0, double x1, double y1)
{
    gcode::Bounds b;
    b.add(gcode::Point{x0, y0, -1});
    b.add(gcode::Point{x1, y1, 0});
    return b;
}

// The pixel centres sit on multiples of the pitch and cover the extent with
// no row or column to spare.
void expect_covers(const Grid& g, const gcode::Bounds& extent)
{
    const double p = g.pitch;
    // A whole number of pitches from zero, allowing for the rounding of the division.
    EXPECT_NEAR(g.origin_x / p, std::round(g.origin_x / p), 1e-6);
    EXPECT_NEAR(g.origin_y / p, std::round(g.origin_y / p), 1e-6);
    EXPECT_LE(g.x_of(0), extent.min.x + 1e-9);
    // The second centre must lie past the lower edge, or the first column would be spare. For X
    // 0.05 to 1.02 at 0.1 the centres run from 0 to 1.1, which is 12 columns.
    EXPECT_GT(g.x_of(1), extent.min.x);
    EXPECT_GE(g.x_of(g.width - 1), extent.max.x - 1e-9);
    // The 2.0 makes this a subtraction of doubles; in unsigned arithmetic a width of 1 would wrap
    // round to a huge index.
    EXPECT_LT(g.x_of(g.width - 2.0), extent.max.x);
    EXPECT_LE(g.y_of(0), extent.min.y + 1e-9);
    EXPECT_GT(g.y_of(1), extent.min.y);
    EXPECT_GE(g.y_of(g.height - 1), extent.max.y - 1e-9);
    EXPECT_LT(g.y_of(g.height - 2.0), extent.max.y);
}

TEST(ChooseGrid, CentresOnMultiplesOfThePitchCoverTheExtent)
{
    const std::vector<gcode::Bounds> extents = {
        bounds(0.05, -0.3, 1.02, 0.25), bounds(-10, -10, 10, 10), bounds(123.456, 7.89, 150.001, 30.5),
        bounds(-0.01, -0.01, 0.01, 0.01)};
    for (const gcode::Bounds& extent : extents) {
        for (const double pitch : {0.1, 0.05, 0.3}) {
            const GridChoice choice = choose_grid(extent, pitch);
            EXPECT_FALSE(choice.coarsened);
            // Compared exactly: a pitch that fits is handed back unchanged, not rounded to a
            // micrometre.
            EXPECT_EQ(choice.grid.pitch, pitch);
            expect_covers(choice.grid, extent);
        }
    }
}

TEST(ChooseGrid, CoarsensToTheLongestSideAllowedAndSaysSo)
{
    struct Case {
        gcode::Bounds extent;
        double pitch;
        std::uint32_t max_width, max_height;
    };
    // The cases let either side be the one that is too long. In the third, 153 mm over 1000
    // columns asks for a coarser pitch than 60 mm over 800 rows, and the one pitch has to serve
    // both.
    const std::vector<Case> cases = {
        {bounds(0, 0, 1000, 10), 0.1, max_grid_side, max_grid_side},
        {bounds(0, 0, 10, 1000), 0.1, max_grid_side, max_grid_side},
        {bounds(-3, 2, 150, 62), 0.001, 1000, 800},
        {bounds(0, 0, 1e7, 1e7), 0.1, 100000, 100000},  // the sides are capped at max_grid_side whatever is asked
        {bounds(-1e300, 0, 1e300, 1), 0.1, max_grid_side, max_grid_side},
        {bounds(1e12, 1e12, 1e12 + 1, 1e12 + 1), 1e-6, max_grid_side, max_grid_side},  // too fine for the coordinates
    };
    for (const Case& c : cases) {
        const GridChoice choice = choose_grid(c.extent, c.pitch, c.max_width, c.max_height);
        EXPECT_TRUE(choice.coarsened);
        EXPECT_GT(choice.grid.pitch, c.pitch);
        // The lower of the two limits holds, so asking for 100000 does not lift the cap.
        EXPECT_LE(choice.grid.width, std::min(c.max_width, max_grid_side));
        EXPECT_LE(choice.grid.height, std::min(c.max_height, max_grid_side));
        expect_covers(choice.grid, c.extent);
    }
    // Coarsened only as far as needed, to a whole micrometre.
    const Grid wide = choose_grid(bounds(0, 0, 1000, 10), 0.1).grid;
    // At 0.125 mm both ends of the 1000 mm fall on centres, giving 8001 columns, one too many. At
    // 0.126 mm the last centre is number 7937, so there are 7938.
    EXPECT_NEAR(wide.pitch, 0.126, 1e-12);
    EXPECT_EQ(wide.width, 7938u);
}

TEST(ChooseGrid, EmptyExtentIsOnePixelAtTheOrigin)
{
    // Bounds without a point have no usable corners, so this must be settled before any division
    // by the pitch.
    const GridChoice choice = choose_grid(gcode::Bounds{}, 0.1);
    EXPECT_FALSE(choice.coarsened);
    EXPECT_EQ(choice.grid.width, 1u);
    EXPECT_EQ(choice.grid.height, 1u);
    EXPECT_EQ(choice.grid.origin_x, 0);
    EXPECT_EQ(choice.grid.origin_y, 0);
}

TEST(ChooseGrid, RefusesAPitchOrExtentThatIsNoNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const double pitch : {0.0, -0.1, nan, inf})
        EXPECT_THROW(choose_grid(bounds(0, 0, 1, 1), pitch), std::invalid_argument) << pitch;
    // An infinite edge is refused, while the finite 1e300 in the test above is only coarsened.
    EXPECT_THROW(choose_grid(bounds(0, 0, inf, 1), 0.1), std::invalid_argument);
    EXPECT_THROW(choose_grid(bounds(-inf, 0, 1, 1), 0.1), std::invalid_argument);
}

// Grids of one pitch over different extents, as the preview's pictures and
// the command line's map are: a pixel's centre is the same to the bit in
// each, however far apart their origins and in whichever order they were made.
TEST(Grid, APixelHasOneCentreInEveryGridOnThePitchsLattice)
{
    const std::vector<gcode::Bounds> extents = {bounds(-0.703, -1.554, 4.625, 4.3), bounds(123.456, 7.89, 150.001, 30.5),
                                                bounds(-987.6, -5, -900, 5)};
    for (const gcode::Bounds& extent : extents)
        for (const double pitch : {0.1, 0.037, 0.126, 0.003}) {
            // The limit of 500 a side coarsens some of these, so the pitch under test can differ
            // from the one asked for. That is why the failure messages print grid.pitch.
            const Grid grid = choose_grid(extent, pitch, 500, 500).grid;
            EXPECT_EQ(grid.x_of(0), grid.origin_x);
            EXPECT_EQ(grid.y_of(0), grid.origin_y);
            for (const int shift : {-3, -1, 2, 57, 4001}) {
                Grid moved = grid;
                // The moved grid starts at this grid's pixel number shift, so its index is smaller
                // by shift: with 57, pixel 60 here is pixel 3 there. Y moves the opposite way, so
                // there the shift is added.
                moved.origin_x = grid.x_of(shift);
                moved.origin_y = grid.y_of(-shift);
                // One counter serves both axes, so it stops at the shorter side.
                for (std::uint32_t pixel = 0; pixel < std::min(grid.width, grid.height); ++pixel) {
                    // The cast comes first because the index may be negative, outside the moved
                    // grid; x_of must still give the same centre there.
                    ASSERT_EQ(moved.x_of(static_cast<double>(pixel) - shift), grid.x_of(pixel)) << grid.pitch << " " << shift;
                    ASSERT_EQ(moved.y_of(static_cast<double>(pixel) + shift), grid.y_of(pixel)) << grid.pitch << " " << shift;
                }
            }
        }
    // A grid off the lattice still has its first centre at its origin.
    const Grid off{0.0123, -7.001, 0.1, 10, 10};
    // Exact here, so the origin must not be snapped to a multiple of the pitch.
    EXPECT_EQ(off.x_of(0), 0.0123);
    EXPECT_EQ(off.y_of(0), -7.001);
    EXPECT_NEAR(off.x_of(9), 0.9123, 1e-12);
}

TEST(DepthMap, RefusesMoreThanTheMostPixelsBeforeAllocating)
{
    // Over the limit by a single column.
    EXPECT_THROW(DepthMap(Grid{0, 0, 0.1, max_grid_side + 1, max_grid_side}), std::length_error);
    // The product is 1.6e19, far beyond 32 bits, and at four bytes a pixel the size passes 64 bits
    // too, so a wrapped count could look small.
    EXPECT_THROW(DepthMap(Grid{0, 0, 0.1, 4'000'000'000u, 4'000'000'000u}), std::length_error);
    EXPECT_THROW(DepthMap(Grid{0, 0, 0, 10, 10}), std::invalid_argument);
    EXPECT_THROW(DepthMap(Grid{std::numeric_limits<double>::quiet_NaN(), 0, 0.1, 10, 10}), std::invalid_argument);
}

TEST(DepthMap, AccessorsStayInsideTheGrid)
{
    DepthMap map(Grid{-1, 2, 0.5, 4, 3});
    EXPECT_EQ(map.depths().size(), 12u);
    EXPECT_EQ(map.row(2).size(), 4u);
    // Rows run from 0 to 2, so 3 is the first one outside.
    EXPECT_THROW(map.row(3), std::out_of_range);
    EXPECT_THROW(map.depth(4, 0), std::out_of_range);
    EXPECT_THROW(map.depth(0, 3), std::out_of_range);
    // Rows are views into the map, so writing through them changes it. Row 2, column 3 is element
    // 2 x 4 + 3 = 11, the last of the twelve.
    map.row(2)[3] = 1.5f;
    map.row(0)[0] = 0.5f;
    EXPECT_EQ(map.depth(3, 2), 1.5f);
    EXPECT_EQ(map.depths().back(), 1.5f);  // row 2 is the highest
    EXPECT_EQ(map.max_depth(), 1.5f);
    // The depths add up to 1.5 + 0.5 = 2, and each pixel covers 0.5 x 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(map.volume(), 2.0 * 0.25);
    map.clear();
    EXPECT_EQ(map.max_depth(), 0.0f);
}

}  // namespace
}  // namespace ketrun::carving
