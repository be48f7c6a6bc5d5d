// The material's surface after the job, as the Carved view shows it: a depth
// map of the visible part, shaded as relief lit from the upper left and
// coloured by depth, placed where the camera puts its grid.
#pragma once

#include "app/preview/camera.h"
#include "carving/depth_map.h"
#include "carving/tool.h"
#include "gcode/arc_geometry.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace ketrun::preview {

struct CarvedSurface {
    std::shared_ptr<const carving::DepthMap> map;  // null when nothing cut shows
    QImage image;                       // the map shaded; one pixel per grid pixel, the highest Y on top
    gcode::Bounds extent;               // where the job can cut (XY), its Z the lowest the tool goes
    std::vector<carving::Tool> piece_tools;  // what it was carved with
    Camera camera;                      // what it was carved for
    bool sharp = false;                 // a grid pixel per screen pixel, else the coarse first look
    std::uint64_t request = 0;          // the request it answers
};

// Untouched material, and a cut `fraction` (0 just below the top, 1 the
// job's deepest) of the way down: lighter, cooler colours near the top,
// darker and warmer ones deeper.
QRgb material_colour();
QRgb depth_colour(double fraction);

// `map` shaded: each pixel the colour of its depth (`deepest` mm is the
// darkest) lit by a light from the upper left over the slope of the surface.
QImage shade_depths(const carving::DepthMap& map, double deepest);

// The grid over the part of `extent` (XY, mm) that the camera shows, with
// `screen_pixels` screen pixels along each grid pixel; none when it shows
// none of it.
std::optional<carving::Grid> visible_grid(const gcode::Bounds& extent, const Camera& camera, double screen_pixels);

// The material over its extent, then the shaded map where its grid lies.
void draw_surface(QPainter& painter, const CarvedSurface& surface, const Camera& camera);

// The depth (mm below Z 0) of the grid pixel nearest to the job point
// (x, y); nothing where the map doesn't reach.
std::optional<double> depth_at(const CarvedSurface& surface, double x, double y);

}  // namespace ketrun::preview
