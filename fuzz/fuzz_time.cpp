// Feeds random bytes to the time model: the first six pick the motion
// settings (the step grid and the idle delay among them) and the planner's
// size, the rest is read as a job of one piece through the G-code reader into
// the model, and as a `$$` report. Neither may crash or hang. The time must be
// finite and no shorter than the moves' straight length at the fastest rate
// (on the step grid, less what rounding each end to a step can take away);
// the piece holds all of it; each move is told once, in order, within the
// job's time. The report may only let usable values through. The same job
// goes through Klipper's planner and Marlin's, with settings from the same
// bytes, and the text is read as printer.cfg and as an M503 report, which may
// only give values Klipper and Marlin take.
#include "gcode/job_reader.h"
#include "gcode/klipper_config.h"
#include "gcode/klipper_planner.h"
#include "gcode/marlin_planner.h"
#include "gcode/marlin_report.h"
#include "gcode/motion_report.h"
#include "gcode/time_model.h"

#include <algorithm>
#include <array>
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

// Steps per millimetre, from coarse machines' to none a machine could have.
constexpr double steps_values[8] = {40, 250, 800, 188.947, 1e-9, 0, 1e12, inf};
constexpr int idle_values[4] = {0, 25, 254, 255};
constexpr std::size_t setting_bytes = 6;

MotionSettings pick_settings(const std::uint8_t* b)
{
    MotionSettings s;
    s.max_rate = {values[b[0] & 15], values[b[0] >> 4], values[b[1] & 15]};
    s.acceleration = {values[b[1] >> 4], values[b[2] & 15], values[b[2] >> 4]};
    s.junction_deviation = (b[3] & 15) == 15 ? std::nan("") : values[b[3] & 15];
    s.arc_tolerance = values[b[3] >> 4];
    if (b[5] & 1)
        s.steps_per_mm = std::array<double, 3>{steps_values[(b[5] >> 1) & 7], steps_values[(b[5] >> 4) & 7],
                                               steps_values[(b[5] >> 2) & 7]};
    if (b[5] & 0x80)
        s.idle_delay_ms = idle_values[b[4] >> 6];  // b[4] also picks the planner's size
    return s;
}

double distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y, b.z - a.z); }

bool within(const Point& p, double limit) { return std::abs(p.x) <= limit && std::abs(p.y) <= limit && std::abs(p.z) <= limit; }

// How far rounding to the step grid may move a point, as the model rounds
// it (in single precision); nothing off the grid, and the moves are left out
// of the bound (a negative) where the grid is none a machine could have or
// the point too far out for it.
double grid_error(const MotionSettings& s, const Point& p)
{
    if (!s.steps_per_mm)
        return 0;
    double error = 0;
    const double coords[3] = {p.x, p.y, p.z};
    for (std::size_t i = 0; i < 3; ++i) {
        const double steps = (*s.steps_per_mm)[i];
        if (!(steps >= 1e-6 && steps <= 1e9) || !(std::abs(coords[i]) <= 1e6))
            return -1;
        const double axis = 0.5 / steps + std::abs(coords[i]) * 3e-7 + 1e-6 / steps;
        error += axis * axis;
    }
    return std::sqrt(error);
}

// Hands everything on to the model, adding up the least time each move can
// take: its straight length at the fastest rate. Arcs are left out where
// their coordinates are so large that cutting them overflows, and on the
// step grid, where their segments' ends are rounded.
class Bounded : public MoveSink {
public:
    Bounded(TimeModel& model, const MotionSettings& settings)
        : model_(model), settings_(settings), fastest_(fastest_rate(settings)) {}

    void move(const Move& move) override
    {
        const double start_error = grid_error(settings_, move.start), end_error = grid_error(settings_, move.end);
        const bool arc_bounded = !settings_.steps_per_mm && within(move.start, 1e150) && within(move.end, 1e150) &&
                                 within(move.centre, 1e150);
        if (!move.new_path && start_error >= 0 && end_error >= 0 && (move.kind != MoveKind::arc || arc_bounded)) {
            const double length = std::max(0.0, distance(move.start, move.end) - start_error - end_error);
            const double least = length / fastest_ * 60;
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
    const MotionSettings& settings_;
    double fastest_;
};

bool usable(const MotionSettings& s)
{
    for (std::size_t i = 0; i < 3; ++i)
        if (!(std::isfinite(s.max_rate[i]) && s.max_rate[i] > 0 && std::isfinite(s.acceleration[i]) && s.acceleration[i] > 0))
            return false;
    if (s.steps_per_mm)
        for (const double steps : *s.steps_per_mm)
            if (!(std::isfinite(steps) && steps > 0))
                return false;
    if (s.idle_delay_ms && !(*s.idle_delay_ms >= 0 && *s.idle_delay_ms <= 255))
        return false;
    return std::isfinite(s.junction_deviation) && s.junction_deviation >= 0 && std::isfinite(s.arc_tolerance) &&
           s.arc_tolerance > 0;
}

// A listener that stops the run unless each move is told once, in order,
// starting no earlier than the one before ended.
TimeListener in_order(std::uint64_t& told, double& last_end)
{
    return [&told, &last_end](std::uint64_t index, double start, double end) {
        if (index != told++ || !(start >= last_end) || !(end >= start))
            std::abort();
        last_end = end;
    };
}

void check_time(const MotionSettings& settings, std::size_t planner_blocks, const std::string& text)
{
    TimeModel model(settings, planner_blocks);
    std::uint64_t told = 0;
    double last_end = 0;
    model.set_listener(in_order(told, last_end));
    Bounded bounded(model, settings);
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
    if (!usable(report.settings) || report.usable < 0 || report.usable > motion_setting_count)
        std::abort();
    for (const std::string& line : report.bad_lines)
        if (line.rfind("line ", 0) != 0)
            std::abort();
}

KlipperSettings pick_klipper(const std::uint8_t* b)
{
    KlipperSettings s;
    s.max_velocity = values[b[0] & 15];
    s.max_accel = values[b[0] >> 4];
    // A ratio near 1 leaves the look-ahead no peak to flush up to, so each
    // lazy flush walks a queue of up to 32768 moves: slow chords of a real
    // job then take seconds, which only slows the search.
    s.minimum_cruise_ratio = std::min(values[b[1] & 15] / 1000, 0.9);
    s.square_corner_velocity = values[b[1] >> 4];
    if (b[2] & 1)
        s.max_z_velocity = values[(b[2] >> 1) & 15];
    if (b[2] & 0x20)
        s.max_z_accel = values[b[3] & 15];
    // Finer than 0.01 mm cuts a fuzzed arc into up to a million chords, which
    // only slows the search (the unit tests hold such settings finite).
    s.arc_resolution = std::max(values[b[3] >> 4], 0.01);
    return s;
}

// A firmware's own planner: the time is finite, and each move is told once,
// in order, within it.
void check_planner(PlannerModel&& planner, const std::string& text)
{
    std::uint64_t told = 0;
    double last_end = 0;
    planner.set_listener(in_order(told, last_end));
    Job job;
    job.pieces.push_back({Slot::main, {}, text});
    read_job(job, planner);
    const TimeResult result = planner.finish();
    if (!std::isfinite(result.seconds) || last_end > result.seconds * (1 + 1e-12))
        std::abort();
}

void check_printer_cfg(const std::string& text)
{
    const KlipperConfig config = read_klipper_config(text);
    if (config.settings) {
        const KlipperSettings& s = *config.settings;
        if (!(s.max_velocity > 0 && s.max_accel > 0 && s.minimum_cruise_ratio >= 0 && s.minimum_cruise_ratio < 1 &&
              s.square_corner_velocity >= 0 && s.arc_resolution > 0) ||
            !config.errors.empty())
            std::abort();
        if ((s.max_z_velocity && !(*s.max_z_velocity > 0 && *s.max_z_velocity <= s.max_velocity)) ||
            (s.max_z_accel && !(*s.max_z_accel > 0 && *s.max_z_accel <= s.max_accel)))
            std::abort();
    }
    for (const std::string& error : config.errors)
        if (error.rfind("line ", 0) != 0 && error.rfind("no ", 0) != 0)
            std::abort();
}

MarlinSettings pick_marlin(const std::uint8_t* b)
{
    MarlinSettings s;
    s.steps_per_mm = {steps_values[b[5] & 7], steps_values[(b[5] >> 3) & 7], steps_values[(b[4] >> 2) & 7]};
    s.max_feedrate = {values[b[0] & 15], values[b[0] >> 4], values[b[1] & 15]};
    s.max_acceleration = {values[b[1] >> 4], values[b[2] & 15], values[b[2] >> 4]};
    s.travel_acceleration = values[b[3] & 15];
    s.min_segment_time_us = values[b[3] >> 4] * 1000;
    s.min_travel_feedrate = values[b[4] >> 4] / 100;
    s.junction_deviation = values[(b[4] >> 5) & 7];
    if (b[5] & 0x80)
        s.jerk = std::array<double, 3>{values[b[0] & 15], values[b[1] & 15], values[b[2] & 15]};
    return s;
}

void check_m503(const std::string& text)
{
    const MarlinReport report = read_marlin_report(text);
    if (report.settings) {
        const MarlinSettings& s = *report.settings;
        for (std::size_t i = 0; i < 3; ++i)
            if (!(s.steps_per_mm[i] > 0 && s.max_feedrate[i] > 0 && s.max_acceleration[i] > 0 &&
                  std::isfinite(s.steps_per_mm[i] + s.max_feedrate[i] + s.max_acceleration[i])))
                std::abort();
        if (!(s.travel_acceleration > 0 && s.print_acceleration > 0 && s.min_segment_time_us >= 0 &&
              s.min_travel_feedrate >= 0 && s.junction_deviation >= 0.01 && s.junction_deviation <= 0.3) ||
            !report.errors.empty() || report.usable <= 0)
            std::abort();
    }
    for (const std::string& error : report.errors)
        if (error.rfind("line ", 0) != 0)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < setting_bytes)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + setting_bytes, size - setting_bytes);
    check_time(pick_settings(data), 2 + data[4] % 40, text);
    check_report(text);
    check_planner(KlipperPlanner(pick_klipper(data)), text);
    check_printer_cfg(text);
    check_planner(MarlinPlanner(pick_marlin(data)), text);
    check_m503(text);
    return 0;
}
