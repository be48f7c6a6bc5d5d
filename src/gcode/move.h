// What the interpreter tells its consumers: moves in millimetres and a few
// events, each with the piece and line it came from.
#pragma once

#include <cstdint>

namespace ketrun::gcode {

struct Point {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A point's coordinate by axis: 0 X, 1 Y, 2 Z.
inline double coord(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
inline double& coord(Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// G17, G18, G19: the arc's plane is XY, ZX or YZ.
enum class Plane : std::uint8_t { xy, zx, yz };
enum class Units : std::uint8_t { mm, inch };

// Where a move or event comes from: the job's piece (its index) and the line
// in that piece's own file, counted from 1.
struct Source {
    std::uint32_t piece = 0;
    std::uint32_t line = 0;
};

// A probe (G38.2 to G38.5) moves at its feed until the probe touches; it
// never cuts.
enum class MoveKind : std::uint8_t { rapid, line, arc, probe };

// M3, M4, M5.
enum class Spindle : std::uint8_t { off, clockwise, counterclockwise };

struct Move {
    MoveKind kind = MoveKind::rapid;
    Plane plane = Plane::xy;   // arcs
    bool clockwise = false;    // arcs: G2
    bool new_path = false;     // the start isn't known (after G28/G30): not joined to what came before
    bool inverse_time = false; // G93: the move takes 1/feed minutes
    std::uint32_t turns = 0;   // arcs: full turns beyond the first (a P word of 2 or more)
    Point start, end;          // program coordinates, mm
    Point centre;              // arcs: the centre; along the plane's normal it equals `start`
    double feed = 0;           // mm/min, or 1/min under G93; rapids: 0
    Source source;
};

// A consumer of the interpreter's output. Only move() is required.
class MoveSink {
public:
    virtual ~MoveSink() = default;
    virtual void move(const Move& move) = 0;
    virtual void dwell(double /*seconds*/, Source) {}
    virtual void tool_change(Source) {}   // M6
    virtual void program_end(Source) {}   // M2 or M30
    virtual void units(Units, Source) {}  // G20 or G21 read
    virtual void pause(Source) {}         // M0, M1 or the firmware's own pause: the machine waits for the user
    // The spindle starts, stops, or turns at another speed (rev/min); a
    // program end stops it.
    virtual void spindle(Spindle, double /*speed*/, Source) {}
    // A command that waits for the moves before it to end (a coolant change,
    // M400, G10, G28.1, G30.1): the motion comes to a full stop here. Dwells,
    // pauses, spindle changes, tool changes and program ends stop it too,
    // each told by its own call.
    virtual void synchronize(Source) {}
};

}  // namespace ketrun::gcode
