// The tip's paths a carving stamps, whatever holds them: runs of straight
// cuts, each run cut by one piece's tool.
#pragma once

#include "gcode/move.h"

#include <cstddef>
#include <cstdint>

namespace ketrun::carving {

// Takes one straight cut from a to b; returns false to stop the walk.
class SegmentVisitor {
public:
    virtual bool operator()(const gcode::Point& a, const gcode::Point& b) = 0;

protected:
    ~SegmentVisitor() = default;
};

// Any callable bool(a, b) as a SegmentVisitor.
template <class Call>
class SegmentCall final : public SegmentVisitor {
public:
    explicit SegmentCall(Call& call) : call_(call) {}
    bool operator()(const gcode::Point& a, const gcode::Point& b) override { return call_(a, b); }

private:
    Call& call_;
};

// Calls `segment` with the chords of `arc`, within `tolerance` mm of it,
// from its start to its end; stops as soon as it returns false, and then
// returns false.
bool visit_arc_chords(const gcode::Move& arc, double tolerance, SegmentVisitor& segment);

class CutPaths {
public:
    virtual ~CutPaths() = default;

    virtual std::size_t run_count() const = 0;
    virtual std::uint32_t run_piece(std::size_t run) const = 0;
    // Calls `segment` with each straight cut of run `run` in order, arcs as
    // chords within `arc_tolerance` mm of them; stops as soon as it returns
    // false, and then returns false.
    virtual bool visit_segments(std::size_t run, double arc_tolerance, SegmentVisitor& segment) const = 0;
};

}  // namespace ketrun::carving
