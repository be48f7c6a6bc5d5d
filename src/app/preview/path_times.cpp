#include "app/preview/path_times.h"

namespace ketrun::preview {

using gcode::MoveKind;

// The scene builder stores a move whose start isn't known as one jump (an
// arc's start decides its shape, so an arc is stored whole); else a jump to
// its start when it doesn't start where the last move ended, then its end
// (an arc's end and centre).
void PathTimesBuilder::move(const gcode::Move& move)
{
    Pending stored{moves_++, times_.size(), 0, false, false};
    if (move.new_path && move.kind != MoveKind::arc) {
        stored.count = 1;
        stored.lone_jump = true;
    } else {
        stored.leading_jump = move.new_path || move.start != position_;
        stored.count = stored.leading_jump ? 1 : 0;
        switch (move.kind) {
        case MoveKind::rapid:
        case MoveKind::line:
        case MoveKind::probe: stored.count += 1; break;  // a probe's end is a jump: it never cuts
        case MoveKind::arc: stored.count += 2; break;
        }
    }
    position_ = move.end;
    times_.times_.resize(times_.size() + stored.count);
    if (stored.count)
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
