#include "app/preview/path_times.h"

namespace ketrun::preview {

using gcode::MoveKind;

// The records the scene builder stored for the move: a jump first is where
// the move starts, or, alone, where a move whose start isn't known ends.
void PathTimesBuilder::move(const gcode::Move& move)
{
    const std::size_t first = times_.size();
    Pending stored{moves_++, first, store_.size() - first, false, false};
    if (stored.count == 0)
        return;
    const bool jump = store_[first].kind() == PointKind::jump;
    stored.leading_jump = jump && stored.count > 1;
    stored.lone_jump = jump && stored.count == 1 && move.kind != MoveKind::probe;
    times_.times_.resize(store_.size());
    pending_.push_back(stored);
}

void PathTimesBuilder::timed(std::uint64_t move_index, double start_s, double end_s)
{
    while (!pending_.empty() && pending_.front().move < move_index)
        pending_.pop_front();  // never timed: no time there
    if (pending_.empty() || pending_.front().move != move_index)
        return;
    const Pending stored = pending_.front();
    pending_.pop_front();
    const RecordTime span{static_cast<float>(start_s), static_cast<float>(end_s)};
    for (std::size_t i = 0; i < stored.count; ++i)
        times_.times_[stored.first + i] = span;
    // A jump is a point: the tool is there when the move starts (a jump to
    // its start) or ends (a move whose start isn't known).
    const float at = stored.leading_jump ? span.start : span.end;
    if (stored.leading_jump || stored.lone_jump)
        times_.times_[stored.first] = {at, at};
}

PathTimes PathTimesBuilder::finish(std::size_t stored_records)
{
    pending_.clear();
    if (times_.size() != stored_records)
        times_.clear();
    return std::move(times_);
}

}  // namespace ketrun::preview
