/*
 * Adds up the seconds of the job and its pieces, and holds each timed move open until another move
 * or `tell_through` closes it, so the listener hears of it once.
 */
#include "gcode/move_clock.h"

#include <algorithm>
#include <limits>

namespace ketrun::gcode {
namespace {

constexpr double most_seconds = std::numeric_limits<double>::max();

double saturated(double seconds) { return std::min(seconds, most_seconds); }

}  // namespace

void MoveClock::add_seconds(double seconds, std::uint32_t piece)
{
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (!(seconds > 0))
        return;
    result_.seconds = saturated(result_.seconds + seconds);
    if (piece >= result_.piece_seconds.size())
        result_.piece_seconds.resize(std::size_t{piece} + 1);
    result_.piece_seconds[piece] = saturated(result_.piece_seconds[piece] + seconds);
}

void MoveClock::reached(std::uint64_t move, double start, double end)
{
    if (!listener_)
        return;
    if (open_ && open_->index == move) {
        open_->end = end;
        return;
    }
    // With move 3 open and move 6 starting at 9 s, 3 is told with its own times, then 4 and 5 as 9
    // to 9.
    tell(move, start);
    open_ = OpenMove{move, start, end};
}

void MoveClock::tell_through(std::uint64_t moves)
{
    if (listener_)
        tell(moves, now());
}

// The open move, then the moves before `moves` not yet told, at `at`.
void MoveClock::tell(std::uint64_t moves, double at)
{
    if (open_) {
        listener_(open_->index, open_->start, open_->end);
        told_ = open_->index + 1;
        open_.reset();
    }
    for (; told_ < moves; ++told_)
        listener_(told_, at, at);
}

}  // namespace ketrun::gcode
