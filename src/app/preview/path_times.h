// When the tool passes each point of the move store: for each record, the
// seconds from the job's start at which the move that leads to it starts and
// ends, from the summary's time model. Eight bytes a record, beside the store.
#pragma once

#include "app/preview/move_store.h"
#include "gcode/move.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace ketrun::preview {

struct RecordTime {
    float start = -1, end = -1;  // seconds; below 0 when no time is known
};

class PathTimes {
public:
    std::size_t size() const noexcept { return times_.size(); }
    const RecordTime& operator[](std::size_t record) const noexcept { return times_[record]; }
    bool empty() const noexcept { return times_.empty(); }
    void clear() { times_.clear(); }

private:
    friend class PathTimesBuilder;
    std::deque<RecordTime> times_;  // grows without copying itself
};

// Follows the moves as the scene builder stores them in `store`, record for
// record (it must hear each move after the builder), and takes each move's
// times as the summary's time listener hears them (possibly later: a
// planner holds a few moves back).
class PathTimesBuilder : public gcode::MoveSink {
public:
    explicit PathTimesBuilder(const MoveStore& store) : store_(store) {}

    void move(const gcode::Move& move) override;
    // The summary's time listener.
    void timed(std::uint64_t move_index, double start_s, double end_s);
    // The times, when they line up with `stored_records` (else none).
    PathTimes finish(std::size_t stored_records);

private:
    struct Pending {
        std::uint64_t move;
        std::size_t first;    // its first record
        std::size_t count;    // its records
        bool leading_jump;    // the first is where it starts
        bool lone_jump;       // its one record is where it ends, reached from nowhere known
    };

    const MoveStore& store_;
    PathTimes times_;
    std::deque<Pending> pending_;  // moves stored, not yet timed
    std::uint64_t moves_ = 0;
};

}  // namespace ketrun::preview
