// The carved surface on a grid: the depth below Z 0 at each pixel's centre.
#pragma once

#include "gcode/arc_geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ketrun::carving {

// No side of a chosen grid is longer, and no map holds more pixels than a
// square of this side (256 MB of depths).
inline constexpr std::uint32_t max_grid_side = 8000;
inline constexpr std::uint64_t max_grid_pixels = std::uint64_t{max_grid_side} * max_grid_side;

// The pixel centres along one side of a grid. A grid whose first centre is
// a multiple of its pitch (as every grid choose_grid gives, and every grid
// grown or cut from one by whole pixels) lies on the pitch's lattice: each
// centre is then its index on the lattice times the pitch, so a pixel has
// the same centre to the bit in every such grid that holds it, and so the
// same depth, even on a flat tool's rim. Other grids count from their origin.
struct GridAxis {
    double first = 0;   // the lattice index of pixel 0, or 0 off the lattice
    double offset = 0;  // 0 on the lattice, the origin off it
    double pitch = 0.1;

    static GridAxis along(double origin, double pitch) noexcept;
    double centre(double pixel) const noexcept { return (first + pixel) * pitch + offset; }
    // The lattice index (not the pixel) whose centre is `position`, unrounded.
    double index_at(double position, double inverse_pitch) const noexcept { return (position - offset) * inverse_pitch; }
};

struct Grid {
    double origin_x = 0, origin_y = 0;  // job mm of the centre of pixel (0, 0), the bottom-left
    double pitch = 0.1;                 // mm from one pixel's centre to the next
    std::uint32_t width = 0, height = 0;

    GridAxis columns() const noexcept { return GridAxis::along(origin_x, pitch); }
    GridAxis rows() const noexcept { return GridAxis::along(origin_y, pitch); }
    double x_of(double column) const noexcept { return columns().centre(column); }
    double y_of(double row) const noexcept { return rows().centre(row); }
    std::uint64_t pixels() const noexcept { return std::uint64_t{width} * height; }
};

struct GridChoice {
    Grid grid;
    bool coarsened = false;  // the pitch asked for would have made a side too long
};

// The grid whose pixel centres are the multiples of `pitch` covering
// `extent` (XY, mm). Where a side would be longer than its maximum (each
// taken as at least 3 and at most max_grid_side), the pitch grows until it
// fits, rounded up to a whole micrometre. An empty extent gives one pixel at
// the origin. Throws std::invalid_argument for a pitch that isn't a finite
// number above 0 or an extent that isn't finite.
GridChoice choose_grid(const gcode::Bounds& extent, double pitch, std::uint32_t max_width = max_grid_side,
                       std::uint32_t max_height = max_grid_side);

class DepthMap {
public:
    DepthMap() = default;
    // Every pixel untouched (depth 0). Throws std::length_error beyond
    // max_grid_pixels, std::invalid_argument for a pitch or origin that
    // isn't finite or a pitch not above 0.
    explicit DepthMap(const Grid& grid);

    const Grid& grid() const noexcept { return grid_; }
    std::uint32_t width() const noexcept { return grid_.width; }
    std::uint32_t height() const noexcept { return grid_.height; }
    double pitch() const noexcept { return grid_.pitch; }

    // Millimetres below Z 0 at the pixel's centre, 0 where nothing cut.
    // Throws std::out_of_range outside the grid, as row() does.
    float depth(std::uint32_t column, std::uint32_t row) const { return this->row(row)[column_checked(column)]; }
    std::span<float> row(std::uint32_t row);
    std::span<const float> row(std::uint32_t row) const;
    std::span<const float> depths() const noexcept { return depths_; }

    float max_depth() const noexcept;
    // The removed volume in mm³: each pixel's depth times its area.
    double volume() const noexcept;
    void clear() noexcept;

private:
    std::uint32_t column_checked(std::uint32_t column) const;

    Grid grid_;
    std::vector<float> depths_;
};

}  // namespace ketrun::carving
