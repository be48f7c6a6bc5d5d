#include "gcode/job_reader.h"
#include "gcode/time_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ketrun::gcode {
namespace {

constexpr double pi = std::numbers::pi;

MotionSettings machine(double rate, double acceleration, double junction_deviation = 0.01, double arc_tolerance = 0.002)
{
    MotionSettings s;
    s.max_rate = {rate, rate, rate};
    s.acceleration = {acceleration, acceleration, acceleration};
    s.junction_deviation = junction_deviation;
    s.arc_tolerance = arc_tolerance;
    return s;
}

// The machine of the reference figures measured with Grbl 1.1h's own code.
const MotionSettings reference = machine(1000, 10);

MotionSettings on_grid(MotionSettings s, std::array<double, 3> steps_per_mm, std::optional<int> idle_delay_ms = std::nullopt)
{
    s.steps_per_mm = steps_per_mm;
    s.idle_delay_ms = idle_delay_ms;
    return s;
}

// An X-Carve at its factory settings: 40 steps/mm on X and Y, the motors kept on.
const MotionSettings x_carve = [] {
    MotionSettings s = machine(8000, 500, 0.02);
    s.max_rate[2] = 500;
    s.acceleration[2] = 50;
    return on_grid(s, {40, 40, 188.947}, 255);
}();

// Grbl's factory settings, with their 250 steps/mm and 25 ms idle delay.
const MotionSettings grbl_factory = on_grid(machine(500, 10), {250, 250, 250}, 25);

// ---------------------------------------------------------------------------
// A program as a list of steps from a start point, handed to the model as
// the interpreter hands it moves and events.

enum class StepKind { line, rapid, arc, probe, unknown_start, dwell, pause, spindle, wait, tool_change, end };

struct Step {
    StepKind kind = StepKind::line;
    Point to;
    double feed = 0;  // mm/min, or 1/min with inverse_time
    bool inverse_time = false;
    Point centre;     // arcs
    bool clockwise = false;
    Plane plane = Plane::xy;
    double seconds = 0;  // dwells
    std::uint32_t piece = 0;
};

Step step_to(StepKind kind, Point to, double feed = 0)
{
    Step s;
    s.kind = kind;
    s.to = to;
    s.feed = feed;
    return s;
}
Step line(double x, double y, double z, double feed) { return step_to(StepKind::line, {x, y, z}, feed); }
Step rapid(double x, double y, double z) { return step_to(StepKind::rapid, {x, y, z}); }
Step probe(double x, double y, double z, double feed) { return step_to(StepKind::probe, {x, y, z}, feed); }
Step unknown_start(double x, double y, double z) { return step_to(StepKind::unknown_start, {x, y, z}); }
Step arc(Plane plane, bool clockwise, Point to, Point centre, double feed)
{
    Step s = step_to(StepKind::arc, to, feed);
    s.plane = plane;
    s.clockwise = clockwise;
    s.centre = centre;
    return s;
}
Step event(StepKind kind, double seconds = 0)
{
    Step s;
    s.kind = kind;
    s.seconds = seconds;
    return s;
}

struct Program {
    Point start;
    std::vector<Step> steps;
};

// Hands `program` to `sink` as moves and events; returns how many moves.
std::size_t hand(const Program& program, MoveSink& sink)
{
    std::size_t moves = 0;
    Point at = program.start;
    for (const Step& step : program.steps) {
        const Source source{step.piece, 1};
        switch (step.kind) {
        case StepKind::dwell: sink.dwell(step.seconds, source); continue;
        case StepKind::pause: sink.pause(source); continue;
        case StepKind::spindle: sink.spindle(Spindle::clockwise, 10000, source); continue;
        case StepKind::wait: sink.synchronize(source); continue;
        case StepKind::tool_change: sink.tool_change(source); continue;
        case StepKind::end: sink.program_end(source); continue;
        default: break;
        }
        Move m;
        m.kind = step.kind == StepKind::rapid ? MoveKind::rapid
                 : step.kind == StepKind::arc ? MoveKind::arc
                 : step.kind == StepKind::probe ? MoveKind::probe
                                                 : MoveKind::line;
        if (step.kind == StepKind::unknown_start)
            m.kind = MoveKind::rapid;
        m.new_path = step.kind == StepKind::unknown_start;
        m.start = at;
        m.end = step.to;
        m.centre = step.centre;
        m.plane = step.plane;
        m.clockwise = step.clockwise;
        m.feed = step.feed;
        m.inverse_time = step.inverse_time;
        m.source = source;
        sink.move(m);
        ++moves;
        at = step.to;
    }
    return moves;
}

struct Timed {
    TimeResult result;
    std::vector<double> move_starts, move_ends;  // as the listener told them
};

Timed time_program(const MotionSettings& settings, const Program& program, std::size_t planner_blocks = grbl_planner_blocks)
{
    TimeModel model(settings, planner_blocks);
    Timed timed;
    model.set_listener([&](std::uint64_t index, double start, double end) {
        EXPECT_EQ(index, timed.move_ends.size()) << "moves are told once each, in order";
        EXPECT_GE(start, timed.move_ends.empty() ? 0.0 : timed.move_ends.back()) << "move " << index;
        EXPECT_GE(end, start) << "move " << index;
        timed.move_starts.push_back(start);
        timed.move_ends.push_back(end);
    });
    const std::size_t moves = hand(program, model);
    timed.result = model.finish();
    EXPECT_EQ(timed.move_ends.size(), moves);
    return timed;
}

double seconds_of(const MotionSettings& settings, const Program& program, std::size_t planner_blocks = grbl_planner_blocks)
{
    return time_program(settings, program, planner_blocks).result.seconds;
}

Program polygon(int sides, double radius, double feed)
{
    Program p{{radius, 0, 0}, {}};
    for (int i = 1; i <= sides; ++i) {
        const double angle = 2 * pi * i / sides;
        p.steps.push_back(i == sides ? line(radius, 0, 0, feed) : line(radius * std::cos(angle), radius * std::sin(angle), 0, feed));
    }
    return p;
}

Program square(double side, double feed)
{
    return {{0, 0, 0}, {line(side, 0, 0, feed), line(side, side, 0, feed), line(0, side, 0, feed), line(0, 0, 0, feed)}};
}

// ---------------------------------------------------------------------------
// The oracle: the machine's motion integrated in small time steps. Within a
// segment the machine speeds up at the segment's acceleration as long as it
// can still slow down in time for every corner it knows of and stop at the
// end of the last segment it knows of; it knows the segments the planner
// holds. The slowing-down limit is found by running the machine backwards
// from that stop, in the same time steps.

using Vector = std::array<double, 3>;

struct Segment {
    Point from, to;
    double feed;       // mm/min; rapids: 0
    bool rapid;
    std::size_t move;  // the index of the move it belongs to
};

class Oracle {
public:
    Oracle(const MotionSettings& settings, std::size_t visible, double step = 1e-4)
        : settings_(settings), visible_(visible), h_(step) {}

    // One stretch of motion from rest to rest; false when nothing moved.
    bool run(const std::vector<Segment>& segments)
    {
        prepare(segments);
        if (length_.empty())
            return false;
        double s = 0, v = 0;
        for (std::size_t i = 0; i < length_.size(); ++i) {
            build_envelope(i);
            advance(i, s, v);
            move_ends[segments_[i].move] = seconds;
        }
        return true;
    }

    void wait(double extra) { seconds += extra; }

    double seconds = 0;
    std::map<std::size_t, double> move_ends;

private:
    static double dot(const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

    // The largest amount along `unit` that no axis's share of exceeds its own limit.
    static double along(const std::array<double, 3>& per_axis, const Vector& unit)
    {
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 3; ++i)
            if (std::abs(unit[i]) > 0)
                best = std::min(best, per_axis[i] / std::abs(unit[i]));
        return best;
    }

    void prepare(const std::vector<Segment>& input)
    {
        segments_.clear();
        length_.clear();
        nominal_.clear();
        accel_.clear();
        unit_.clear();
        begin_.clear();
        double position = 0;
        for (Segment seg : input) {
            seg.from = on_the_grid(seg.from);
            seg.to = on_the_grid(seg.to);
            const Vector d{seg.to.x - seg.from.x, seg.to.y - seg.from.y, seg.to.z - seg.from.z};
            const double length = std::sqrt(dot(d, d));
            if (length == 0)
                continue;
            const Vector u{d[0] / length, d[1] / length, d[2] / length};
            const std::array<double, 3> rates{settings_.max_rate[0] / 60, settings_.max_rate[1] / 60, settings_.max_rate[2] / 60};
            const double rate = along(rates, u);
            segments_.push_back(seg);
            length_.push_back(length);
            nominal_.push_back(std::max(seg.rapid ? rate : std::min(seg.feed / 60, rate), 1.0 / 60));
            accel_.push_back(along(settings_.acceleration, u));
            unit_.push_back(u);
            begin_.push_back(position);
            position += length;
        }
    }

    // With steps per millimetre the machine can only stand on whole steps:
    // the nearest.
    Point on_the_grid(Point p) const
    {
        if (!settings_.steps_per_mm)
            return p;
        const auto& steps = *settings_.steps_per_mm;
        return {std::round(p.x * steps[0]) / steps[0], std::round(p.y * steps[1]) / steps[1],
                std::round(p.z * steps[2]) / steps[2]};
    }

    // The fastest speed through the corner before segment k: a circle
    // touching both segments, its edge at the junction deviation from the
    // corner, taken at the acceleration the axes allow towards its centre.
    double corner_speed(std::size_t k) const
    {
        const double turn = std::acos(std::clamp(dot(unit_[k - 1], unit_[k]), -1.0, 1.0));
        const double corner = pi - turn;  // the angle between the two segments
        double limit;
        if (std::cos(turn) < -0.999999)
            limit = 0;
        else if (std::cos(turn) > 0.999999)
            limit = std::numeric_limits<double>::infinity();
        else {
            const double half = std::sin(corner / 2);
            const double radius = settings_.junction_deviation * half / (1 - half);
            Vector inward{unit_[k][0] - unit_[k - 1][0], unit_[k][1] - unit_[k - 1][1], unit_[k][2] - unit_[k - 1][2]};
            const double norm = std::sqrt(dot(inward, inward));
            for (double& c : inward)
                c /= norm;
            limit = std::sqrt(along(settings_.acceleration, inward) * radius);
        }
        return std::min({limit, nominal_[k - 1], nominal_[k]});
    }

    // The speed limit along the segments i to the last known one, running
    // backwards from a stop at its end.
    void build_envelope(std::size_t i)
    {
        const std::size_t last = std::min(i + visible_, length_.size()) - 1;
        envelope_.clear();
        double s = begin_[last] + length_[last], v = 0;
        for (std::size_t k = last + 1; k-- > i;) {
            if (k < last)
                v = std::min(v, corner_speed(k + 1));
            v = std::min(v, nominal_[k]);
            envelope_.push_back({s, v});
            while (s > begin_[k]) {
                const double faster = std::min(v + accel_[k] * h_, nominal_[k]);
                const double ds = 0.5 * (v + faster) * h_;
                if (s - ds <= begin_[k]) {
                    v += (faster - v) * (s - begin_[k]) / ds;
                    s = begin_[k];
                } else {
                    s -= ds;
                    v = faster;
                }
                envelope_.push_back({s, v});
            }
        }
        std::reverse(envelope_.begin(), envelope_.end());
    }

    double limit_at(double s) const
    {
        const auto after = std::lower_bound(envelope_.begin(), envelope_.end(), s,
                                            [](const std::pair<double, double>& e, double x) { return e.first < x; });
        if (after == envelope_.end())
            return envelope_.back().second;
        if (after == envelope_.begin() || after->first == s)
            return after->second;
        const auto before = after - 1;
        return before->second + (after->second - before->second) * (s - before->first) / (after->first - before->first);
    }

    void advance(std::size_t i, double& s, double& v)
    {
        const double end = begin_[i] + length_[i];
        while (end - s > 1e-12) {
            double next = std::min(v + accel_[i] * h_, nominal_[i]);
            next = std::max(0.0, std::min(next, limit_at(std::min(s + 0.5 * (v + next) * h_, end))));
            const double ds = 0.5 * (v + next) * h_;
            if (next == 0 && v == 0) {  // stopping right at the end: the last bit at the full deceleration
                seconds += std::sqrt(2 * (end - s) / accel_[i]);
                break;
            }
            if (ds >= end - s) {
                seconds += (end - s) / (0.5 * (v + next));
                v += (next - v) * (end - s) / ds;
                break;
            }
            seconds += h_;
            s += ds;
            v = next;
        }
        s = end;
    }

    MotionSettings settings_;
    std::size_t visible_;
    double h_;
    std::vector<Segment> segments_;
    std::vector<double> length_, nominal_, accel_, begin_;
    std::vector<Vector> unit_;
    std::vector<std::pair<double, double>> envelope_;
};

// The chords an arc is cut into: the most of equal angle whose chords are
// no shorter than the chord whose sagitta is the tolerance.
void cut_arc(const Point& from, const Step& step, double tolerance, std::size_t move, std::vector<Segment>& out)
{
    const int a = step.plane == Plane::xy ? 0 : step.plane == Plane::zx ? 2 : 1;
    const int b = step.plane == Plane::xy ? 1 : step.plane == Plane::zx ? 0 : 2;
    const int n = 3 - a - b;
    const double r = std::hypot(coord(from, a) - coord(step.centre, a), coord(from, b) - coord(step.centre, b));
    const double a0 = std::atan2(coord(from, b) - coord(step.centre, b), coord(from, a) - coord(step.centre, a));
    const double a1 = std::atan2(coord(step.to, b) - coord(step.centre, b), coord(step.to, a) - coord(step.centre, a));
    double sweep = std::fmod((step.clockwise ? a0 - a1 : a1 - a0) + 4 * pi, 2 * pi);
    if (sweep < 1e-9)
        sweep = 2 * pi;
    const double chord = 2 * std::sqrt(r * r - (r - tolerance) * (r - tolerance));
    const int count = std::max(1, static_cast<int>(std::floor(sweep * r / chord)));
    Point previous = from;
    for (int i = 1; i <= count; ++i) {
        const double angle = a0 + (step.clockwise ? -1 : 1) * sweep * i / count;
        Point p = step.to;
        if (i < count) {
            coord(p, a) = coord(step.centre, a) + r * std::cos(angle);
            coord(p, b) = coord(step.centre, b) + r * std::sin(angle);
            coord(p, n) = coord(from, n) + (coord(step.to, n) - coord(from, n)) * i / count;
        }
        out.push_back({previous, p, step.feed, false, move});
        previous = p;
    }
}

// The program through the oracle: stretches from rest to rest, split where
// the machine waits for the moves.
Oracle oracle_of(const MotionSettings& settings, const Program& program, std::size_t planner_blocks = grbl_planner_blocks)
{
    Oracle oracle(settings, planner_blocks - 1);
    std::vector<Segment> stretch;
    Point at = program.start;
    std::size_t move = 0;
    // The motors are held the idle delay each time the machine comes to rest
    // for a command; 255 keeps them on without a delay.
    const int idle_ms = settings.idle_delay_ms.value_or(0);
    const double idle = idle_ms < 255 ? idle_ms / 1000.0 : 0;
    auto run = [&] {
        const bool moved = oracle.run(stretch);
        stretch.clear();
        return moved;
    };
    auto wait = [&] {
        if (run())
            oracle.wait(idle);
    };
    for (const Step& step : program.steps) {
        switch (step.kind) {
        case StepKind::line: stretch.push_back({at, step.to, step.feed, false, move}); break;
        case StepKind::rapid: stretch.push_back({at, step.to, 0, true, move}); break;
        case StepKind::arc: cut_arc(at, step, settings.arc_tolerance, move, stretch); break;
        case StepKind::probe:
            wait();
            stretch.push_back({at, step.to, step.feed, false, move});
            wait();
            oracle.wait(idle);  // the stepper is reset after a probe
            break;
        case StepKind::unknown_start: run(); break;
        case StepKind::dwell: wait(); oracle.wait(std::ceil(step.seconds * 20) / 20); continue;
        default: wait(); continue;  // events: no move
        }
        at = step.to;
        ++move;
    }
    wait();
    return oracle;
}

// ---------------------------------------------------------------------------

struct OracleCase {
    const char* name;
    MotionSettings settings;
    Program program;
    std::size_t planner_blocks = grbl_planner_blocks;
};

class AgreesWithTheOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(AgreesWithTheOracle, InTotalAndAtEachMovesEnd)
{
    const OracleCase& c = GetParam();
    const Timed timed = time_program(c.settings, c.program, c.planner_blocks);
    const Oracle oracle = oracle_of(c.settings, c.program, c.planner_blocks);
    EXPECT_NEAR(timed.result.seconds, oracle.seconds, 5e-4 * oracle.seconds);
    for (const auto& [move, end] : oracle.move_ends)
        EXPECT_NEAR(timed.move_ends.at(move), end, 5e-4 * oracle.seconds) << "move " << move;
}

std::vector<OracleCase> oracle_cases()
{
    MotionSettings slow_z = reference;
    slow_z.max_rate[2] = 200;
    slow_z.acceleration[2] = 3;
    MotionSettings uneven = machine(2000, 50, 0.02);
    uneven.max_rate = {3000, 1200, 400};
    uneven.acceleration = {80, 30, 8};
    MotionSettings loose_corners = reference;
    loose_corners.junction_deviation = 0.5;
    Program staircase{{0, 0, 0}, {}};  // each move shorter than a step: the grid makes steps of them
    for (int i = 1; i <= 200; ++i)
        staircase.steps.push_back(line(0.01 * i, 0.005 * i, 0, 3000));
    Program stops{{0, 0, 0},
                  {line(20, 0, 0, 600), event(StepKind::dwell, 0.3), line(40, 0, 0, 600), event(StepKind::wait),
                   event(StepKind::spindle), probe(40, 0, -5, 100), line(40, 20, 0, 600), event(StepKind::pause)}};

    Program zigzag{{0, 0, 0}, {}};
    for (int i = 1; i <= 12; ++i)
        zigzag.steps.push_back(line(4.0 * i, i % 2 ? 3 : 0, 0, 900));
    Program tiny_steps{{0, 0, 0}, {}};
    for (int i = 1; i <= 200; ++i)
        tiny_steps.steps.push_back(line(0.1 * i, 0, 0, 600));
    Program helices{{10, 0, 0},
                    {arc(Plane::xy, false, {0, 10, -2}, {0, 0, 0}, 500), arc(Plane::xy, true, {10, 0, -4}, {0, 0, 0}, 500)}};
    Program mixed{{0, 0, 5},
                  {rapid(20, 10, 5), line(20, 10, -1, 300), line(40, 10, -1, 800), arc(Plane::xy, true, {50, 0, -1}, {40, 0, -1}, 800),
                   line(50, -20, -1, 800), rapid(50, -20, 5), rapid(0, 0, 5)}};

    return {
        {"line", reference, {{0, 0, 0}, {line(100, 0, 0, 600)}}},
        {"square", reference, square(50, 600)},
        {"short_moves_never_reach_the_feed", reference, {{0, 0, 0}, {line(2, 0, 0, 600), line(2, 2, 0, 600), line(0, 2, 0, 600)}}},
        {"right_angle", reference, {{0, 0, 0}, {line(30, 0, 0, 600), line(30, 30, 0, 600)}}},
        {"right_angle_loose_corners", loose_corners, {{0, 0, 0}, {line(30, 0, 0, 600), line(30, 30, 0, 600)}}},
        {"shallow_corner", reference, {{0, 0, 0}, {line(30, 0, 0, 600), line(60, 8, 0, 600)}}},
        {"sharp_corner", reference, {{0, 0, 0}, {line(30, 0, 0, 600), line(5, 8, 0, 600)}}},
        {"sharp_and_shallow_corners", machine(1500, 20, 0.05), zigzag},
        {"feed_changes_on_a_straight", reference,
         {{0, 0, 0}, {line(10, 0, 0, 200), line(40, 0, 0, 900), line(45, 0, 0, 100), rapid(80, 0, 0), line(90, 0, 0, 300)}}},
        {"circle_of_1000_lines", reference, polygon(1000, 10, 600)},
        {"circle_as_one_arc", reference, {{10, 0, 0}, {arc(Plane::xy, true, {10, 0, 0}, {0, 0, 0}, 600)}}},
        {"tiny_steps_the_planner_can_stop_within", reference, tiny_steps},
        {"tiny_steps_with_a_small_planner", reference, tiny_steps, 5},
        {"z_at_its_own_rate_and_acceleration", slow_z, {{0, 0, 0}, {line(0, 0, -20, 1000), line(30, 0, -20, 1000), line(30, 0, 0, 1000)}}},
        {"diagonals_limited_per_axis", uneven, {{0, 0, 0}, {line(60, 40, -10, 5000), rapid(0, 0, 0), line(10, 80, 0, 700)}}},
        {"helices", machine(1200, 15, 0.01, 0.01), helices},
        {"arc_in_zx", machine(1200, 15), {{0, 0, 10}, {arc(Plane::zx, false, {10, 3, 0}, {0, 0, 0}, 700)}}},
        {"arc_in_yz", machine(1200, 15), {{0, 10, 0}, {arc(Plane::yz, true, {0, 0, -10}, {0, 0, 0}, 700)}}},
        {"rapids_lines_and_arcs", uneven, mixed},
        {"stops_between", reference, {{0, 0, 0}, {line(20, 0, 0, 600), event(StepKind::wait), line(40, 0, 0, 600),
                                                  event(StepKind::spindle), line(40, 20, 0, 600)}}},
        {"circle_of_2mm_in_500_lines_at_40_steps_per_mm", x_carve, polygon(500, 1, 600)},
        {"staircase_of_moves_shorter_than_a_step", x_carve, staircase},
        {"circle_of_1000_lines_at_250_steps_per_mm", grbl_factory, polygon(1000, 10, 600)},
        {"helices_on_a_coarse_grid", on_grid(machine(1200, 15, 0.01, 0.01), {40, 40, 40}), helices},
        {"stops_with_the_idle_delay", grbl_factory, stops},
    };
}

INSTANTIATE_TEST_SUITE_P(Moves, AgreesWithTheOracle, ::testing::ValuesIn(oracle_cases()),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return std::string(info.param.name); });

// Figures measured with Grbl 1.1h's own planner and stepper code.
TEST(TimeModel, LandsOnGrblsOwnFigures)
{
    EXPECT_NEAR(seconds_of(reference, {{0, 0, 0}, {line(100, 0, 0, 600)}}), 11.0, 0.11);
    EXPECT_NEAR(seconds_of(reference, square(50, 600)), 23.66, 0.2366);
    EXPECT_NEAR(seconds_of(reference, polygon(1000, 10, 600)), 14.50, 0.145);
    EXPECT_NEAR(seconds_of(reference, {{10, 0, 0}, {arc(Plane::xy, true, {10, 0, 0}, {0, 0, 0}, 600)}}), 7.28, 0.0728);
}

// Cases whose time follows from the motion alone.
struct AnalyticCase {
    const char* name;
    MotionSettings settings;
    Program program;
    double seconds;
};

class Analytic : public ::testing::TestWithParam<AnalyticCase> {};

TEST_P(Analytic, Time)
{
    const AnalyticCase& c = GetParam();
    EXPECT_NEAR(seconds_of(c.settings, c.program), c.seconds, 1e-9 * c.seconds);
}

// A 50 mm move from rest to rest at 10 mm/s and 10 mm/s²: 1 s up, 4 s
// across, 1 s down.
constexpr double fifty_mm = 6.0;

INSTANTIATE_TEST_SUITE_P(
    Moves, Analytic,
    ::testing::Values(
        // 5 mm up to 10 mm/s, 90 mm at it, 5 mm down.
        AnalyticCase{"straight", reference, {{0, 0, 0}, {line(100, 0, 0, 600)}}, 11.0},
        // Too short to reach the feed: up to √(a·L) and down again.
        AnalyticCase{"triangle", reference, {{0, 0, 0}, {line(2, 0, 0, 600)}}, 2 * std::sqrt(2.0 / 10)},
        // Straight on: the two moves run as one.
        AnalyticCase{"straight_on", reference, {{0, 0, 0}, {line(50, 0, 0, 600), line(100, 0, 0, 600)}}, 11.0},
        // Turning back: a full stop between.
        AnalyticCase{"turning_back", reference, {{0, 0, 0}, {line(50, 0, 0, 600), line(0, 0, 0, 600)}}, 2 * fifty_mm},
        // No deviation allowed: a full stop at the right angle.
        AnalyticCase{"right_angle_without_deviation", machine(1000, 10, 0), {{0, 0, 0}, {line(50, 0, 0, 600), line(50, 50, 0, 600)}},
                     2 * fifty_mm},
        // Deviation to spare: through the corner at the feed.
        AnalyticCase{"right_angle_with_deviation_to_spare", machine(1000, 10, 1000),
                     {{0, 0, 0}, {line(50, 0, 0, 600), line(50, 50, 0, 600)}}, 11.0},
        // Z alone at its own 300 mm/min (the feed asks more) and 5 mm/s²: 1 s up, 3 s across, 1 s down.
        AnalyticCase{"z_at_its_own_limits", [] { auto s = reference; s.max_rate[2] = 300; s.acceleration[2] = 5; return s; }(),
                     {{0, 0, 0}, {line(0, 0, -20, 1000)}}, 5.0},
        // A rapid at the rate of its axis: 1000 mm/min, 10 mm/s².
        AnalyticCase{"rapid", reference, {{0, 0, 0}, {rapid(0, 100, 0)}}, 100.0 / (1000.0 / 60) + 1000.0 / 60 / 10},
        // Waits stop the machine: every stretch runs from rest to rest.
        AnalyticCase{"dwell", reference, {{0, 0, 0}, {line(50, 0, 0, 600), event(StepKind::dwell, 0.5), line(100, 0, 0, 600)}},
                     2 * fifty_mm + 0.5},
        AnalyticCase{"pause", reference, {{0, 0, 0}, {line(50, 0, 0, 600), event(StepKind::pause), line(100, 0, 0, 600)}}, 2 * fifty_mm},
        AnalyticCase{"spindle", reference, {{0, 0, 0}, {line(50, 0, 0, 600), event(StepKind::spindle), line(100, 0, 0, 600)}},
                     2 * fifty_mm},
        AnalyticCase{"wait", reference, {{0, 0, 0}, {line(50, 0, 0, 600), event(StepKind::wait), line(100, 0, 0, 600)}}, 2 * fifty_mm},
        AnalyticCase{"tool_change", reference, {{0, 0, 0}, {line(50, 0, 0, 600), event(StepKind::tool_change), line(100, 0, 0, 600)}},
                     2 * fifty_mm},
        AnalyticCase{"program_end", reference, {{0, 0, 0}, {line(50, 0, 0, 600), event(StepKind::end), line(100, 0, 0, 600)}},
                     2 * fifty_mm},
        // A probe stops before and after.
        AnalyticCase{"probe", reference,
                     {{0, 0, 0}, {line(50, 0, 0, 600), probe(100, 0, 0, 600), line(150, 0, 0, 600)}}, 3 * fifty_mm},
        // A move whose start is unknown counts nothing; the next starts from rest.
        AnalyticCase{"unknown_start", reference,
                     {{0, 0, 0}, {line(50, 0, 0, 600), unknown_start(100, 0, 0), line(150, 0, 0, 600)}}, 2 * fifty_mm},
        // A move of no length is no block: the moves around it run as one.
        AnalyticCase{"no_length", reference, {{0, 0, 0}, {line(50, 0, 0, 600), line(50, 0, 0, 600), line(100, 0, 0, 600)}}, 11.0}),
    [](const ::testing::TestParamInfo<AnalyticCase>& info) { return std::string(info.param.name); });

// The junction deviation trades corner speed: none stops the machine at
// every corner, more lets it through faster.
TEST(TimeModel, MoreDeviationTakesCornersFaster)
{
    for (const double turn_degrees : {30.0, 90.0, 150.0}) {
        const double turn = turn_degrees * pi / 180;
        const Point corner{30, 0, 0}, last{30 + 30 * std::cos(turn), 30 * std::sin(turn), 0};
        const Program p{{0, 0, 0}, {line(corner.x, corner.y, 0, 600), line(last.x, last.y, 0, 600)}};
        const double apart = seconds_of(reference, {{0, 0, 0}, {line(corner.x, corner.y, 0, 600)}}) +
                             seconds_of(reference, {corner, {line(last.x, last.y, 0, 600)}});
        double previous = std::numeric_limits<double>::infinity();
        for (const double deviation : {0.0, 0.001, 0.01, 0.1}) {
            MotionSettings s = reference;
            s.junction_deviation = deviation;
            const double seconds = seconds_of(s, p);
            if (deviation == 0) {
                EXPECT_NEAR(seconds, apart, 1e-9) << turn_degrees << " degrees";
            } else {
                EXPECT_LT(seconds, previous) << turn_degrees << " degrees, deviation " << deviation;
            }
            previous = seconds;
        }
    }
}

TEST(TimeModel, ABiggerPlannerIsNeverSlowerOnTinySegments)
{
    const Program circle = polygon(400, 5, 900);
    Program straight{{0, 0, 0}, {}};
    for (int i = 1; i <= 400; ++i)
        straight.steps.push_back(line(0.05 * i, 0, 0, 900));
    for (const Program& p : {circle, straight}) {
        double previous = std::numeric_limits<double>::infinity();
        for (const std::size_t blocks : {2, 3, 8, 16, 32, 64}) {
            const double seconds = seconds_of(reference, p, blocks);
            EXPECT_LT(seconds, previous) << blocks << " blocks";
            previous = seconds;
        }
    }
    // Holding one block, the planner plans it to a stop: each 0.05 mm runs
    // on its own, up to √(a·L) and down again.
    EXPECT_NEAR(seconds_of(reference, straight, 2), 400 * 2 * std::sqrt(0.05 / 10), 1e-9);
}

// Grbl counts a dwell in steps of 50 ms.
TEST(TimeModel, DwellsLastWholeStepsOf50ms)
{
    struct Case {
        double asked, counted;
    };
    for (const Case c : {Case{0.5, 0.5}, Case{0.01, 0.05}, Case{0.123, 0.15}, Case{2.0, 2.0}, Case{0, 0}, Case{-1, 0},
                         Case{std::nan(""), 0}}) {
        const Program p{{0, 0, 0}, {event(StepKind::dwell, c.asked)}};
        EXPECT_NEAR(seconds_of(reference, p), c.counted, 1e-9) << c.asked;
    }
}

TEST(TimeModel, PausesCountNoTime)
{
    const Timed t = time_program(reference, {{0, 0, 0}, {event(StepKind::pause), line(50, 0, 0, 600), event(StepKind::pause)}});
    EXPECT_EQ(t.result.pauses, 2u);
    EXPECT_NEAR(t.result.seconds, fifty_mm, 1e-9);
}

// G93: a line takes 1/F minutes at the feed. Grbl runs an arc's segments at
// F times their count, in mm/min.
TEST(TimeModel, InverseTimeAsGrblPlansIt)
{
    Step slow = line(10, 0, 0, 0.5);  // 2 minutes for 10 mm: 5 mm/min
    slow.inverse_time = true;
    EXPECT_NEAR(seconds_of(reference, {{0, 0, 0}, {slow}}), seconds_of(reference, {{0, 0, 0}, {line(10, 0, 0, 5)}}), 1e-9);
    EXPECT_NEAR(seconds_of(reference, {{0, 0, 0}, {slow}}), 120, 0.01);

    Step half_circle = arc(Plane::xy, false, {-10, 0, 0}, {0, 0, 0}, 1.5);
    half_circle.inverse_time = true;
    const int segments = 78;  // floor(π·10/2 / √(0.002·(20 - 0.002)))
    EXPECT_NEAR(seconds_of(reference, {{10, 0, 0}, {half_circle}}),
                seconds_of(reference, {{10, 0, 0}, {arc(Plane::xy, false, {-10, 0, 0}, {0, 0, 0}, 1.5 * segments)}}), 1e-9);
}

TEST(TimeModel, TellsEachMoveInOrderWithItsStartAndEnd)
{
    const Program p{{0, 0, 0},
                    {line(50, 0, 0, 600), line(50, 0, 0, 600), line(100, 0, 0, 600), event(StepKind::dwell, 1),
                     unknown_start(0, 0, 0), line(0, 50, 0, 600), line(0, 50, 0, 600)}};
    const Timed t = time_program(reference, p);
    ASSERT_EQ(t.move_ends.size(), 6u);
    // The first two moves run as one 100 mm move: the first ends at 5.5 s.
    EXPECT_NEAR(t.move_starts[0], 0, 1e-9);
    EXPECT_NEAR(t.move_ends[0], 5.5, 1e-9);
    EXPECT_NEAR(t.move_starts[1], 5.5, 1e-9);  // no length: where the move before ends
    EXPECT_NEAR(t.move_ends[1], 5.5, 1e-9);
    EXPECT_NEAR(t.move_starts[2], 5.5, 1e-9);
    EXPECT_NEAR(t.move_ends[2], 11, 1e-9);
    EXPECT_NEAR(t.move_starts[3], 12, 1e-9);  // after the dwell, counting nothing
    EXPECT_NEAR(t.move_ends[3], 12, 1e-9);
    EXPECT_NEAR(t.move_starts[4], 12, 1e-9);
    EXPECT_NEAR(t.move_ends[4], 12 + fifty_mm, 1e-9);
    EXPECT_NEAR(t.move_starts[5], 12 + fifty_mm, 1e-9);
    EXPECT_NEAR(t.move_ends[5], 12 + fifty_mm, 1e-9);
    EXPECT_NEAR(t.result.seconds, 12 + fifty_mm, 1e-9);
}

TEST(TimeModel, CountsEachPiecesSeconds)
{
    Program p{{0, 0, 0}, {line(50, 0, 0, 600), line(50, 50, 0, 600), event(StepKind::dwell, 2), line(0, 50, 0, 600)}};
    p.steps[1].piece = 1;
    p.steps[2].piece = 3;
    p.steps[3].piece = 3;
    const TimeResult r = time_program(reference, p).result;
    ASSERT_EQ(r.piece_seconds.size(), 4u);
    EXPECT_GT(r.piece_seconds[0], 5);
    EXPECT_GT(r.piece_seconds[1], 5);
    EXPECT_EQ(r.piece_seconds[2], 0);
    EXPECT_NEAR(r.piece_seconds[3], 2 + fifty_mm, 1e-9);
    EXPECT_NEAR(r.piece_seconds[0] + r.piece_seconds[1] + r.piece_seconds[3], r.seconds, 1e-9);
}

// ---------------------------------------------------------------------------
// Through the reader: G-code text as a machine would be sent it.

TimeResult time_text(const std::string& text, const MotionSettings& settings = reference)
{
    Job job;
    job.pieces.push_back({Slot::main, {}, text});
    TimeModel model(settings);
    read_job(job, model);
    return model.finish();
}

TEST(TimeModelReadingGcode, LandsOnGrblsOwnFigures)
{
    std::ostringstream circle;
    circle << std::fixed << std::setprecision(6) << "G21 G90 G94\nG92 X10 Y0\nF600\n";
    for (int i = 1; i <= 1000; ++i)
        circle << "G1 X" << 10 * std::cos(2 * pi * i / 1000) << " Y" << 10 * std::sin(2 * pi * i / 1000) << "\n";
    EXPECT_NEAR(time_text(circle.str()).seconds, 14.50, 0.145);
    EXPECT_NEAR(time_text("G92 X10 Y0\nG2 X10 Y0 I-10 J0 F600\n").seconds, 7.28, 0.0728);
    EXPECT_NEAR(time_text("G1 X50 F600\nY50\nX0\nY0\n").seconds, 23.66, 0.2366);
    EXPECT_NEAR(time_text("G1 X100 F600\n").seconds, 11.0, 0.11);
}

struct TextCase {
    const char* name;
    const char* text;
    double seconds;
    std::uint64_t pauses = 0;
};

class ReadingGcode : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadingGcode, Time)
{
    const TextCase& c = GetParam();
    const TimeResult r = time_text(c.text);
    EXPECT_NEAR(r.seconds, c.seconds, 1e-9 * c.seconds);
    EXPECT_EQ(r.pauses, c.pauses);
}

// Every stretch between the commands that wait for the moves runs from rest
// to rest: 50 mm at 10 mm/s and 10 mm/s² take 6 s.
INSTANTIATE_TEST_SUITE_P(
    Commands, ReadingGcode,
    ::testing::Values(TextCase{"one_stretch", "G21 G90 G94\nG1 X50 F600\nX100\n", 11.0},
                      TextCase{"dwell", "G1 X50 F600\nG4 P0.5\nG1 X100\n", 12.5},
                      TextCase{"pauses", "G1 X50 F600\nM0\nG1 X100\nM1\nG1 X150\n", 3 * fifty_mm, 2},
                      TextCase{"spindle_on_speed_off", "M3 S1000\nG1 X50 F600\nS2000\nG1 X100\nM5\nG1 X150\n", 3 * fifty_mm},
                      TextCase{"coolant", "G1 X50 F600\nM8\nG1 X100\nM9\nG1 X150\n", 3 * fifty_mm},
                      TextCase{"m400", "G1 X50 F600\nM400\nG1 X100\n", 2 * fifty_mm},
                      TextCase{"set_position", "G1 X50 F600\nG10 L20 P0 X0\nG1 X50\n", 2 * fifty_mm},
                      TextCase{"tool_change", "G1 X50 F600\nM6 T2\nG1 X100\n", 2 * fifty_mm},
                      TextCase{"probe", "G1 X50 F600\nG38.2 X100 F600\nG1 X150\n", 3 * fifty_mm},
                      // After G28 the start is unknown: the move counts nothing.
                      TextCase{"home", "G1 X50 F600\nG28\nG1 X100\n", fifty_mm},
                      // 25.4 mm at 254 mm/min: 6 s across, 0.42 s to speed up and slow down.
                      TextCase{"inch", "G20\nG1 X1 F10\n", 6 + 254.0 / 60 / 10},
                      // 10 mm in 2 minutes, 0.008 s more to speed up and slow down.
                      TextCase{"inverse_time", "G93 G1 X10 F0.5\n", 120 + 5.0 / 60 / 10}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(TimeModel, NoMovesNoTime)
{
    TimeModel model(reference);
    const TimeResult r = model.finish();
    EXPECT_EQ(r.seconds, 0);
    EXPECT_TRUE(r.piece_seconds.empty());
}

// Whatever the moves and settings, the time is finite and no shorter than
// the path at the fastest rate.
TEST(TimeModel, StaysFiniteAndNoFasterThanTheFastestRate)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity(), big = 1e300;
    std::vector<MotionSettings> settings{reference, machine(0, 0, 0, 0), machine(-5, -5, -1, -1), machine(nan, nan, nan, nan),
                                         machine(inf, inf, inf, inf), machine(1e-9, 1e-9, 1e-9, 1e-9), machine(1e15, 1e15, 1e15, 1e15)};
    const std::vector<Step> steps{
        line(10, 0, 0, nan),   line(10, 10, 0, inf),  line(0, 10, 0, -600), line(0, 0, 0, 0),
        line(nan, 0, 0, 600),  line(5, inf, 0, 600),  line(big, 0, 0, 600), line(-big, 0, 0, 600),
        rapid(0, 0, 0),        arc(Plane::xy, true, {0, 0, 0}, {1e-9, 0, 0}, 600),
        arc(Plane::zx, false, {0, 0, 0}, {0, 0, 1e6}, 600),  // a circle of 65535 segments at most
        line(1e-300, 0, 0, 600)};
    for (const MotionSettings& s : settings) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Program p{{0, 0, 0}, {steps[i]}};
            p.steps[0].inverse_time = i % 2 == 1;
            double length = 0;
            if (steps[i].kind != StepKind::arc) {
                const double d = std::hypot(steps[i].to.x, steps[i].to.y, steps[i].to.z);
                length = std::isfinite(d) ? d : 0;
            }
            const double seconds = seconds_of(s, p);
            EXPECT_TRUE(std::isfinite(seconds)) << "step " << i;
            EXPECT_GE(seconds, length / fastest_rate(s) * 60 * (1 - 1e-12)) << "step " << i;
        }
    }
}

// The step grid and the idle delay, against Grbl 1.1h's own planner and
// stepper code fed the same G-code: a machine of few steps per millimetre
// moves between whole steps, so short moves become longer, shorter or none,
// and turn other corners.
TEST(TimeModelOnTheStepGrid, LandsOnGrblsOwnFigures)
{
    struct Case {
        const char* name;
        MotionSettings settings;
        std::string text;
        double grbl_seconds;
    };
    std::ostringstream circle, staircase, wiggles;
    circle << std::fixed << std::setprecision(4) << "G21 G90 G94\nG0 X1 Y0\nF600\n";
    for (int i = 1; i <= 500; ++i)
        circle << "G1 X" << std::cos(2 * pi * i / 500) << " Y" << std::sin(2 * pi * i / 500) << "\n";
    staircase << std::fixed << std::setprecision(3) << "G21 G90 G94\nF3000\n";
    for (int i = 1; i <= 200; ++i)
        staircase << "G1 X" << 0.01 * i << " Y" << 0.005 * i << "\n";
    wiggles << std::fixed << std::setprecision(3) << "G21 G90 G94\nG1 X10 F600\n";
    for (int i = 1; i <= 20; ++i)
        wiggles << "G1 X" << (i % 2 ? 10.004 : 10.0) << "\n";
    wiggles << "G1 X20\n";
    for (const Case& c : {
             Case{"a 2 mm circle of 500 lines at 40 steps/mm", x_carve, circle.str(), 0.920281},
             Case{"moves shorter than a step, on a diagonal", x_carve, staircase.str(), 0.466617},
             Case{"a run of moves that round to the same step", x_carve, wiggles.str(), 2.019998},
             Case{"a stop followed by a dwell, $1 = 25", grbl_factory, "G21 G90 G94\nG1 X50 F600\nG4 P0.5\nG1 X100\n",
                  14.216060},
         })
        EXPECT_NEAR(time_text(c.text, c.settings).seconds, c.grbl_seconds, 1e-3 * c.grbl_seconds) << c.name;
}

// The motors are held $1 ms each time the planner runs empty after moving;
// 255 keeps them on and holds nothing. On a fine grid, 50 mm at 10 mm/s and
// 10 mm/s² take 6 s.
TEST(TimeModelOnTheStepGrid, IdleDelay)
{
    struct Case {
        const char* name;
        std::optional<int> idle_delay_ms;
        Program program;
        double seconds;
    };
    const Point zero{0, 0, 0};
    for (const Case& c : {
             Case{"dwell", 25, {zero, {line(50, 0, 0, 600), event(StepKind::dwell, 0.5), line(100, 0, 0, 600)}}, 12.55},
             Case{"dwell, no $1", std::nullopt, {zero, {line(50, 0, 0, 600), event(StepKind::dwell, 0.5), line(100, 0, 0, 600)}},
                  12.5},
             Case{"dwell, $1 = 0", 0, {zero, {line(50, 0, 0, 600), event(StepKind::dwell, 0.5), line(100, 0, 0, 600)}}, 12.5},
             Case{"dwell, $1 = 255", 255, {zero, {line(50, 0, 0, 600), event(StepKind::dwell, 0.5), line(100, 0, 0, 600)}},
                  12.5},
             Case{"two waits in a row: one delay", 25,
                  {zero, {line(50, 0, 0, 600), event(StepKind::wait), event(StepKind::spindle), line(100, 0, 0, 600)}}, 12.05},
             Case{"a wait before any move: none", 25, {zero, {event(StepKind::spindle), line(50, 0, 0, 600)}}, 6.025},
             Case{"pause", 25, {zero, {line(50, 0, 0, 600), event(StepKind::pause), line(100, 0, 0, 600)}}, 12.05},
             // Before it, when it ends, and once more as the stepper is reset.
             Case{"probe", 25, {zero, {line(50, 0, 0, 600), probe(100, 0, 0, 600), line(150, 0, 0, 600)}}, 18.1},
             // A move whose start is unknown stops the model, not the machine.
             Case{"unknown start", 25, {zero, {line(50, 0, 0, 600), unknown_start(100, 0, 0), line(150, 0, 0, 600)}}, 12.025},
         }) {
        const Timed t = time_program(on_grid(reference, {1000, 1000, 1000}, c.idle_delay_ms), c.program);
        EXPECT_NEAR(t.result.seconds, c.seconds, 1e-9) << c.name;
        double pieces = 0;
        for (const double s : t.result.piece_seconds)
            pieces += s;
        EXPECT_NEAR(pieces, t.result.seconds, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace ketrun::gcode

namespace ketrun::gcode {
namespace {

// grblHAL's planner is Grbl's with 100 blocks and no wait for $1, against
// figures of grblHAL's own core (its step timer simulated): grblHAL's
// factory settings but X at 1000 mm/min.
TEST(GrblHalPlanner, HundredBlocksAndNoIdleDelay)
{
    MotionSettings s = on_grid(machine(500, 10), {250, 250, 250}, 25);
    s.max_rate[0] = 1000;
    const auto grblhal_time = [&](const std::string& text) {
        Job job;
        job.pieces.push_back({Slot::main, {}, text});
        TimeModel model(s, grblhal_planner_blocks, false);
        read_job(job, model);
        return model.finish().seconds;
    };
    // 20 mm from rest to rest at 10 mm/s twice, a second's dwell between:
    // Grbl 1.1 would hold the motors $1 = 25 ms after each stretch.
    EXPECT_NEAR(grblhal_time("G1 X20 F600\nG4 P1\nG1 X40\n"), 6.999430, 0.001);
    std::ostringstream circle;
    circle << std::fixed << std::setprecision(6) << "G21 G90 G94\nG92 X10 Y0\nF600\n";
    for (int i = 1; i <= 1000; ++i)
        circle << "G1 X" << 10 * std::cos(2 * pi * i / 1000) << " Y" << 10 * std::sin(2 * pi * i / 1000) << "\n";
    EXPECT_NEAR(grblhal_time(circle.str()), 7.776124, 7.776124 * 0.001);
}

}  // namespace
}  // namespace ketrun::gcode
