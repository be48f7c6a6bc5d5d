// Finds the point of the paths nearest to the pointer, in any view, for a
// job of millions of records: the store's records in blocks of consecutive
// ones, each with the box its segments lie in, and blocks of blocks, so that
// a look skips whatever lies far from the pointer. A few bytes per hundred
// records.
#pragma once

#include "app/preview/camera.h"
#include "app/preview/path_times.h"
#include "app/preview/scene.h"
#include "app/preview/switches.h"

#include <QPointF>

#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace ketrun::preview {

struct PathPoint {
    std::size_t record = 0;  // the record the segment leads to
    double along = 0;        // 0 at the segment's start, 1 at its end (along the arc for an arc)
    double pixels = 0;       // from the pointer
};

class PathIndex {
public:
    static constexpr std::size_t block = 64;  // records
    static constexpr std::size_t group = 64;  // blocks

    PathIndex() = default;
    explicit PathIndex(const Scene& scene);

    // The point of the paths shown that `camera` puts nearest to `screen`,
    // if one lies within `reach` pixels; none as soon as `*stop` turns true.
    std::optional<PathPoint> nearest(const Scene& scene, const Camera& camera, const Switches& switches,
                                     QPointF screen, double reach, const std::atomic<bool>* stop = nullptr) const;

private:
    struct Box {
        float low[3] = {1e30f, 1e30f, 1e30f};
        float high[3] = {-1e30f, -1e30f, -1e30f};
        void add(const gcode::Point& p) noexcept;
        void add(const Box& b) noexcept;
        bool near(const Camera& camera, QPointF screen, double reach) const noexcept;
    };

    std::vector<Box> blocks_;
    std::vector<Box> groups_;
};

// The seconds from the job's start at which the tool passes `point`.
std::optional<double> time_at(const PathTimes& times, const PathPoint& point);

}  // namespace ketrun::preview
