// Builds a Scene from the moves the reader hands it.
#pragma once

#include "app/preview/scene.h"
#include "gcode/job.h"
#include "gcode/move.h"
#include "gcode/summary.h"

#include <cstdint>
#include <optional>

namespace ketrun::preview {

class SceneBuilder : public gcode::MoveSink {
public:
    explicit SceneBuilder(const gcode::Job& job);

    void move(const gcode::Move& move) override;
    void tool_change(gcode::Source source) override;

    // Completes the scene with the figures of the job's summary.
    Scene finish(const gcode::JobSummary& summary);

    // The moves stored so far.
    const MoveStore& moves() const noexcept { return scene_.moves; }

private:
    void push(const gcode::Point& at, PointKind kind, std::uint32_t piece);
    void store(const StoredPoint& point, std::uint32_t piece);
    void push_arc(const gcode::Move& arc);
    void follow_tool_change_block(const gcode::Move& move);

    Scene scene_;
    gcode::Point position_;  // where the machine stands, as the interpreter starts
    std::optional<std::uint32_t> tool_change_piece_;
    std::optional<gcode::Point> tool_change_end_;
    double cut_top_ = -1e300;
    double cut_bottom_ = 1e300;
};

}  // namespace ketrun::preview
