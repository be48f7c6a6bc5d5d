// Feeds random bytes to the time model: the first five pick the motion
// settings and the planner's size, the rest is read as a job of one piece
// through the G-code reader into the model, and as a `$$` report. Neither
// may crash or hang. The time must be finite and no shorter than the moves'
// straight length at the fastest rate; the piece holds all of it; each move
// is told once, in order, within the job's time. The report may only let
// usable values through.
#include "gcode/job_reader.h"
#include "gcode/motion_report.h"
#include "gcode/time_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using namespace ketrun::gcode;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double most = std::numeric_limits<double>::max();

// Values a setting may take, from a machine's to none at all.
constexpr double values[16] = {0, -1, 1e-9, 0.002, 0.01, 0.5, 1, 10, 50, 500, 1000, 8000, 1e12, 1e300, inf, -inf};

MotionSettings pick_settings(const std::uint8_t* b)
{
    MotionSettings s;
    s.max_rate = {values[b[0] & 15], values[b[0] >> 4], values[b[1] & 15]};
    s.acceleration = {values[b[1] >> 4], values[b[2] & 15], values[b[2] >> 4]};
    s.junction_deviation = (b[3] & 15) == 15 ? std::nan("") : values[b[3] & 15];
    s.arc_tolerance = values[b[3] >> 4];
    return s;
}

double distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y, b.z - a.z); }

bool within(const Point& p, double limit) { return std::abs(p.x) <= limit && std::abs(p.y) <= limit && std::abs(p.z) <= limit; }

// Hands everything on to the model, adding up the least time each move can
// take: its straight length at the fastest rate. Arcs are left out where
// their coordinates are so large that cutting them overflows.
class Bounded : public MoveSink {
public:
    Bounded(TimeModel& model, double fastest) : model_(model), fastest_(fastest) {}

    void move(const Move& move) override
    {
        if (!move.new_path && (move.kind != MoveKind::arc || (within(move.start, 1e150) && within(move.end, 1e150) &&
                                                               within(move.centre, 1e150)))) {
            const double least = distance(move.start, move.end) / fastest_ * 60;
            if (std::isfinite(least))
                least_seconds = std::min(least_seconds + least, most);
        }
        ++moves;
        model_.move(move);
    }
    void dwell(double seconds, Source source) override { model_.dwell(seconds, source); }
    void tool_change(Source source) override { model_.tool_change(source); }
    void program_end(Source source) override { model_.program_end(source); }
    void units(Units units, Source source) override { model_.units(units, source); }
    void pause(Source source) override
    {
        ++pauses;
        model_.pause(source);
    }
    void spindle(Spindle spindle, double speed, Source source) override { model_.spindle(spindle, speed, source); }
    void synchronize(Source source) override { model_.synchronize(source); }

    double least_seconds = 0;
    std::uint64_t moves = 0;
    std::uint64_t pauses = 0;

private:
    TimeModel& model_;
    double fastest_;
};

bool usable(const MotionSettings& s)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (!(std::isfinite(s.max_rate[i]) && s.max_rate[i] > 0 && std::isfinite(s.acceleration[i]) && s.acceleration[i] > 0))
            return false;
    return std::isfinite(s.junction_deviation) && s.junction_deviation >= 0 && std::isfinite(s.arc_tolerance) &&
           s.arc_tolerance > 0;
}

void check_time(const MotionSettings& settings, std::size_t planner_blocks, const std::string& text)
{
    TimeModel model(settings, planner_blocks);
    std::uint64_t told = 0;
    double last_end = 0;
    model.set_listener([&](std::uint64_t index, double start, double end) {
        if (index != told++ || !(start >= last_end) || !(end >= start))
            std::abort();
        last_end = end;
    });
    Bounded bounded(model, fastest_rate(settings));
    Job job;
    job.pieces.push_back({Slot::main, {}, text});
    read_job(job, bounded);
    const TimeResult result = model.finish();
    if (!std::isfinite(result.seconds) || result.seconds < bounded.least_seconds * (1 - 1e-9))
        std::abort();
    if (told != bounded.moves || last_end > result.seconds || result.pauses != bounded.pauses)
        std::abort();
    if (result.piece_seconds.size() > 1 || (result.piece_seconds.empty() ? result.seconds != 0 : result.piece_seconds[0] != result.seconds))
        std::abort();
}

void check_report(const std::string& text)
{
    const MotionReport report = read_motion_report(text);
    if (!usable(report.settings) || report.usable < 0 || report.usable > 8)
        std::abort();
    for (const std::string& line : report.bad_lines)
        if (line.rfind("line ", 0) != 0)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 5, size - 5);
    check_time(pick_settings(data), 2 + data[4] % 40, text);
    check_report(text);
    return 0;
}
