// Canned cycles (G73, G81 to G89) as LinuxCNC's interpreter runs them
// (its interp_cycles.cc): one line becomes the moves, dwells and spindle
// changes of a drilling, peck, tapping or boring cycle, repeated L times,
// in the plane selected (the cycle's depth along the plane's normal).
//
// The tool goes to the hole's position in the plane at the height it starts
// at or the R plane, whichever is higher, down to R, then does the cycle and
// comes back up to the clear height: R (G99), or the height before the first
// cycle of the run where that is above R (G98). In G91, X and Y (the plane's
// axes) step from hole to hole, R is from the height before the first cycle
// and the depth from R. R, the depth, P, Q and I J K (G87) carry over to the
// next line of the same cycle.
#pragma once

#include "gcode/move.h"

#include <optional>
#include <string>

namespace ketrun::gcode {

// G98: back up to the height the run started at; G99: to the R plane.
enum class RetractMode : unsigned char { r_plane, old_z };

// What a run of cycles keeps from line to line (LinuxCNC's cycle_* values),
// lengths in millimetres as the lines gave them (in G91, increments).
struct CycleMemory {
    double r = 0, depth = 0, p = 0, q = 0, i = 0, j = 0, k = 0;
    double initial_level = 0;     // the height before the first cycle of the run
    bool initial_level_set = false;
    friend bool operator==(const CycleMemory&, const CycleMemory&) = default;
};

// The words of a cycle line, lengths in millimetres, P in seconds.
struct CycleWords {
    std::optional<double> x, y, z, r, p, q, i, j, k, l;
};

// The state a cycle line is read in.
struct CycleContext {
    int code = 810;             // 730, 810 .. 890: the G code times ten
    bool continues = false;     // this cycle was the motion mode in force
    Plane plane = Plane::xy;
    bool incremental = false;   // G91
    RetractMode retract = RetractMode::r_plane;
    Point position;             // where the tool is, program coordinates
    Spindle spindle = Spindle::off;
    double feed = 0;            // mm/min; 0: none set
    bool inverse_time = false;  // G93
};

// Where a cycle's steps go, in order.
class CycleSteps {
public:
    virtual ~CycleSteps() = default;
    virtual void traverse(const Point& to) = 0;
    virtual void feed(const Point& to) = 0;
    virtual void dwell(double seconds) = 0;
    virtual void spindle(Spindle turning) = 0;
    virtual void stop() = 0;  // G88: the program stops for the operator
};

// Runs a cycle line: its steps go to `steps`, `memory` keeps what the next
// line of the cycle takes, and `end` is where the tool is left. Nothing is
// done when the line can't be run; the reason is returned, as LinuxCNC gives
// it (empty: done).
std::string run_cycle(const CycleContext& context, const CycleWords& words, CycleMemory& memory, CycleSteps& steps,
                      Point& end);

}  // namespace ketrun::gcode
