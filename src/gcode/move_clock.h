// The clock a planner model keeps: the seconds of the job and of each piece,
// and which move runs when, told to a listener in the order of the moves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ketrun::gcode {

struct TimeResult {
    double seconds = 0;                 // the whole job
    std::vector<double> piece_seconds;  // by Source::piece
    std::uint64_t pauses = 0;           // M0, M1, the firmware's pause: waits for the user, counted as no time
};

// Told of each move handed to a model, in order: its index (the count of
// moves before it) and the seconds from the job's start at which the move
// starts and ends.
using TimeListener = std::function<void(std::uint64_t move_index, double start_s, double end_s)>;

class MoveClock {
public:
    void set_listener(TimeListener listener) { listener_ = std::move(listener); }
    bool listening() const noexcept { return static_cast<bool>(listener_); }

    double now() const noexcept { return result_.seconds; }
    // Time passes for `piece`: a part of a move, a dwell, a delay.
    void add_seconds(double seconds, std::uint32_t piece);
    // A part of `move` ran from `start` to `end`. A move is told once the
    // next one starts (or the machine stops), as it may have more parts.
    void reached(std::uint64_t move, double start, double end);
    // Tells every move before `moves` not yet told; those that took no time
    // (no length, or no known start) take the time now.
    void tell_through(std::uint64_t moves);
    void count_pause() { ++result_.pauses; }

    TimeResult take_result() { return std::move(result_); }

private:
    void tell(std::uint64_t moves, double at);

    TimeResult result_;
    TimeListener listener_;
    struct OpenMove {
        std::uint64_t index;
        double start, end;
    };
    std::optional<OpenMove> open_;  // the move whose parts are being timed
    std::uint64_t told_ = 0;        // moves told to the listener
};

}  // namespace ketrun::gcode
