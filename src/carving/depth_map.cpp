/*
 * Picks a pixel grid for a carved extent and keeps the depths on it, row after row in one array.
 * choose_grid rounds the extent outwards to whole pitches and coarsens the pitch until both sides
 * fit. GridAxis::along later recovers the lattice index from the origin alone, which works because
 * choose_grid makes the origin by the same product.
 */
#include "carving/depth_map.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace ketrun::carving {
namespace {

// Pixels from the multiple of `pitch` at or below `low` to the one at or above `high`.
double pixels_across(double low, double high, double pitch)
{
    // From 0.25 to 1.05 at a pitch of 0.1 this is 11 - 2 + 1 = 10 pixels. The count stays a
    // double, so a huge one can be compared with a cap before any conversion.
    return std::ceil(high / pitch) - std::floor(low / pitch) + 1;
}

}  // namespace

GridAxis GridAxis::along(double origin, double pitch) noexcept
{
    // Far inside a double's exact integers the index found back is the one
    // whose product gave the origin.
    const double index = std::round(origin / pitch);
    // The match must be exact: at pitch 0.5 an origin of 1.5 gives index 3, while 1.6 also rounds
    // to 3 but isn't 3 * 0.5, so it becomes the offset.
    if (std::abs(index) < 0x1p50 && index * pitch == origin)
        return {index, 0, pitch};
    return {0, origin, pitch};
}

GridChoice choose_grid(const gcode::Bounds& extent, double pitch, std::uint32_t max_width, std::uint32_t max_height)
{
    if (!std::isfinite(pitch) || !(pitch > 0))
        throw std::invalid_argument("the resolution must be a number of millimetres above 0");
    GridChoice choice;
    if (extent.empty()) {
        choice.grid = {0, 0, pitch, 1, 1};
        return choice;
    }
    const gcode::Point& low = extent.min;
    const gcode::Point& high = extent.max;
    if (!std::isfinite(low.x) || !std::isfinite(low.y) || !std::isfinite(high.x) || !std::isfinite(high.y))
        throw std::invalid_argument("the carved extent isn't finite");
    // An extent that straddles 0 takes 3 pixels (-1, 0 and 1) at even the coarsest pitch, so with
    // a smaller cap the search below would never end.
    const double width_cap = std::clamp<std::uint32_t>(max_width, 3, max_grid_side);
    const double height_cap = std::clamp<std::uint32_t>(max_height, 3, max_grid_side);
    const auto fits = [&](double p) {
        return pixels_across(low.x, high.x, p) <= width_cap && pixels_across(low.y, high.y, p) <= height_cap;
    };
    // Pixel numbers stay far inside a double's exact integers.
    const double finest = 1e-9 * std::max({std::abs(low.x), std::abs(low.y), std::abs(high.x), std::abs(high.y)});
    if (pitch < finest || !fits(pitch)) {
        choice.coarsened = true;
        // A side of n pixels spans at most (n - 1) pitches; rounding the
        // ends out to whole pitches may take one or two more.
        const double across = high.x / (width_cap - 1) - low.x / (width_cap - 1);  // no overflow near the largest doubles
        const double up = high.y / (height_cap - 1) - low.y / (height_cap - 1);
        pitch = std::max({pitch, finest, across, up});
        if (pitch >= 0.001)
            pitch = std::ceil(pitch * 1000) / 1000;
        // Above 10 mm the step grows with the pitch, since a fixed 0.001 would be lost in the
        // rounding of a very large one.
        while (!fits(pitch))
            pitch += pitch >= 0.001 ? std::max(0.001, pitch * 1e-4) : pitch * 1e-3;
    }
    const double first_x = std::floor(low.x / pitch), first_y = std::floor(low.y / pitch);
    choice.grid.origin_x = GridAxis{first_x, 0, pitch}.centre(0);  // on the lattice
    choice.grid.origin_y = GridAxis{first_y, 0, pitch}.centre(0);
    choice.grid.pitch = pitch;
    // The pitch has passed `fits`, so the count is within the cap and converts without overflow.
    choice.grid.width = static_cast<std::uint32_t>(std::ceil(high.x / pitch) - first_x + 1);
    choice.grid.height = static_cast<std::uint32_t>(std::ceil(high.y / pitch) - first_y + 1);
    return choice;
}

DepthMap::DepthMap(const Grid& grid) : grid_(grid)
{
    if (!std::isfinite(grid.pitch) || !(grid.pitch > 0) || !std::isfinite(grid.origin_x) || !std::isfinite(grid.origin_y))
        throw std::invalid_argument("a depth map needs a finite origin and a pitch above 0");
    // Checked before the depths are allocated; pixels() multiplies in 64 bits, so two large sides
    // can't wrap to a small product.
    if (grid.pixels() > max_grid_pixels)
        throw std::length_error("a depth map of " + std::to_string(grid.width) + " x " + std::to_string(grid.height) +
                                " pixels is too big");
    depths_.assign(static_cast<std::size_t>(grid.pixels()), 0.0f);
}

std::span<float> DepthMap::row(std::uint32_t row)
{
    if (row >= grid_.height)
        throw std::out_of_range("row outside the depth map");
    return std::span<float>(depths_).subspan(std::size_t{row} * grid_.width, grid_.width);
}

std::span<const float> DepthMap::row(std::uint32_t row) const
{
    if (row >= grid_.height)
        throw std::out_of_range("row outside the depth map");
    return std::span<const float>(depths_).subspan(std::size_t{row} * grid_.width, grid_.width);
}

std::uint32_t DepthMap::column_checked(std::uint32_t column) const
{
    if (column >= grid_.width)
        throw std::out_of_range("column outside the depth map");
    return column;
}

float DepthMap::max_depth() const noexcept
{
    return depths_.empty() ? 0.0f : *std::ranges::max_element(depths_);
}

double DepthMap::volume() const noexcept
{
    // The 0.0 makes the sum a double; adding up millions of pixels in float would lose the small
    // depths.
    const double sum = std::accumulate(depths_.begin(), depths_.end(), 0.0);
    return sum * grid_.pitch * grid_.pitch;
}

void DepthMap::clear() noexcept { std::ranges::fill(depths_, 0.0f); }

}  // namespace ketrun::carving
