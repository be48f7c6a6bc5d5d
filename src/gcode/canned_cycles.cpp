#include "gcode/canned_cycles.h"

#include "gcode/arc_geometry.h"

#include <cmath>

namespace ketrun::gcode {
namespace {

// LinuxCNC's G83_RAPID_DELTA: G73 and G83 stop 0.010 inch short of the last
// peck's depth coming back down (0.254 mm in either unit).
constexpr double peck_clearance = 0.254;
// Holes times pecks one line may make: a run beyond it is refused.
constexpr double most_steps = 1e6;

const char* plane_text(Plane plane) { return plane == Plane::xy ? "XY" : plane == Plane::zx ? "XZ" : "YZ"; }
char normal_letter(Plane plane) { return plane == Plane::xy ? 'Z' : plane == Plane::zx ? 'Y' : 'X'; }

// A cycle's steps in one plane: points given by the plane's two axes and
// its normal, the depth's.
struct Cycle {
    const CycleContext& context;
    PlaneFrame frame;
    CycleSteps& steps;

    // The point with `first` and `second` on the plane's axes and `normal`
    // along its normal (LinuxCNC's cycle_feed and cycle_traverse).
    Point at(double first, double second, double normal) const
    {
        Point p = context.position;
        coord(p, frame.a) = first;
        coord(p, frame.b) = second;
        coord(p, frame.normal) = normal;
        return p;
    }
    void traverse(double first, double second, double normal) { steps.traverse(at(first, second, normal)); }
    void feed(double first, double second, double normal) { steps.feed(at(first, second, normal)); }
    void turn(Spindle direction) { steps.spindle(direction); }
    void dwell(double seconds) { steps.dwell(seconds); }
};

// Why the line can't be run, checked before any step as LinuxCNC checks it.
std::string refusal(const CycleContext& c, const CycleWords& w, const CycleMemory& m)
{
    const std::string cycle = "G" + std::to_string(c.code / 10);
    if (c.feed <= 0)
        return "Cannot feed with zero feed rate";
    if (c.inverse_time)
        return "Cannot use inverse time feed with canned cycles";
    if (!w.r && !c.continues)
        return "R clearance plane unspecified in canned cycle";
    if (w.l && (*w.l != std::floor(*w.l)))
        return "Non-integer value for integer (L)";
    if (w.l && *w.l < 0)
        return "Negative L word used";
    if (w.l && *w.l == 0)
        return "Cannot do zero repeats of canned cycle";
    const bool has_depth = c.plane == Plane::xy ? w.z.has_value() : c.plane == Plane::zx ? w.y.has_value() : w.x.has_value();
    if (!has_depth && !c.continues)
        return std::string(1, normal_letter(c.plane)) + " value unspecified in " + plane_text(c.plane) +
               " plane canned cycle";
    const bool dwells = c.code == 820 || c.code == 860 || c.code == 880 || c.code == 890;
    if (dwells && !w.p && !c.continues)
        return "Dwell time P word missing with " + cycle;
    const bool pecks = c.code == 730 || c.code == 830;
    if (pecks && !w.q && !c.continues)
        return "Q word missing with " + cycle;
    if (pecks && w.q.value_or(m.q) <= 0)
        return "Negative or zero Q value used";
    if (c.code == 870 && !c.continues && (!w.i || !w.j || !w.k))
        return std::string(!w.i ? "I" : !w.j ? "J" : "K") + " word missing with G87";
    if (c.code == 840 && c.spindle != Spindle::clockwise)
        return c.spindle == Spindle::off ? "Spindle not turning in G84" : "Spindle turning counterclockwise in G84";
    if ((c.code == 860 || c.code == 870 || c.code == 880) && c.spindle == Spindle::off)
        return "Spindle not turning in " + cycle;
    return {};
}

// One hole's cycle, the tool at (a, b, r) when it starts.
void drill(Cycle& cy, const CycleContext& c, double a, double b, double r, double clear, double bottom,
           const CycleMemory& m, double i, double j, double k)
{
    const Spindle turning = c.spindle;
    switch (c.code) {
    case 810:
        cy.feed(a, b, bottom);
        cy.traverse(a, b, clear);
        break;
    case 820:
        cy.feed(a, b, bottom);
        cy.dwell(m.p);
        cy.traverse(a, b, clear);
        break;
    case 730:
    case 830:
        for (double depth = r - m.q; depth > bottom; depth -= m.q) {
            cy.feed(a, b, depth);
            if (c.code == 830)
                cy.traverse(a, b, r);
            cy.traverse(a, b, depth + peck_clearance);
        }
        cy.feed(a, b, bottom);
        cy.traverse(a, b, clear);
        break;
    case 840: {
        // LinuxCNC feeds to (depth, a, b) in the YZ plane and to (b, depth,
        // a) in XZ: its order of arguments for those planes.
        const auto tap_to = [&](double depth) {
            if (c.plane == Plane::xy)
                cy.feed(a, b, depth);
            else if (c.plane == Plane::yz)
                cy.feed(depth, a, b);
            else
                cy.feed(b, depth, a);
        };
        tap_to(bottom);
        cy.turn(Spindle::off);
        cy.turn(Spindle::counterclockwise);
        cy.dwell(m.p);
        tap_to(clear);
        cy.turn(Spindle::off);
        cy.turn(Spindle::clockwise);
        break;
    }
    case 850:
        cy.feed(a, b, bottom);
        cy.feed(a, b, r);
        cy.traverse(a, b, clear);
        break;
    case 860:
        cy.feed(a, b, bottom);
        cy.dwell(m.p);
        cy.turn(Spindle::off);
        cy.traverse(a, b, clear);
        cy.turn(turning);
        break;
    case 870:
        cy.traverse(a + i, b + j, r);
        cy.turn(Spindle::off);
        cy.traverse(a + i, b + j, bottom);
        cy.traverse(a, b, bottom);
        cy.turn(turning);
        cy.feed(a, b, k);
        cy.feed(a, b, bottom);
        cy.turn(Spindle::off);
        cy.traverse(a + i, b + j, bottom);
        cy.traverse(a + i, b + j, clear);
        cy.traverse(a, b, clear);
        cy.turn(turning);
        break;
    case 880:
        cy.feed(a, b, bottom);
        cy.dwell(m.p);
        cy.turn(Spindle::off);
        cy.steps.stop();
        cy.turn(turning);
        break;
    default:  // 890
        cy.feed(a, b, bottom);
        cy.dwell(m.p);
        cy.feed(a, b, clear);
        break;
    }
}

}  // namespace

std::string run_cycle(const CycleContext& c, const CycleWords& w, CycleMemory& m, CycleSteps& steps, Point& end)
{
    if (std::string why = refusal(c, w, m); !why.empty())
        return why;
    Cycle cy{c, plane_frame(c.plane), steps};
    const PlaneFrame& f = cy.frame;
    const std::optional<double> given[3] = {w.x, w.y, w.z};
    const auto word = [&](int axis) { return given[axis]; };

    const double depth_word = word(f.normal).value_or(m.depth);
    const double r_word = w.r.value_or(m.r);
    double current_normal = coord(c.position, f.normal);
    if (!m.initial_level_set) {
        m.initial_level = current_normal;
        m.initial_level_set = true;
    }
    double old_normal = m.initial_level;
    double a = coord(c.position, f.a), b = coord(c.position, f.b), step_a = 0, step_b = 0, r = 0, bottom = 0;
    if (!c.incremental) {
        r = r_word;
        bottom = depth_word;
        a = word(f.a).value_or(a);
        b = word(f.b).value_or(b);
    } else {
        step_a = word(f.a).value_or(0);
        step_b = word(f.b).value_or(0);
        r = r_word + old_normal;
        bottom = r + depth_word;
    }
    if (r < bottom)
        return std::string("R value less than ") + normal_letter(c.plane) + " value in canned cycle in " +
               plane_text(c.plane) + " plane";

    // What the next line of this cycle takes from this one.
    m.r = r_word;
    m.depth = depth_word;
    if (w.p && (c.code == 820 || c.code == 840 || c.code == 860 || c.code == 880 || c.code == 890))
        m.p = *w.p;
    if (w.q && (c.code == 730 || c.code == 830))
        m.q = *w.q;
    if (c.code == 870) {
        m.i = w.i.value_or(m.i);
        m.j = w.j.value_or(m.j);
        m.k = w.k.value_or(m.k);
    }
    // G87: the offsets along the plane's axes (I J, J K or K I, as the
    // plane's arc centres) and the top of the back bore (K, I or J; in G91
    // from the bottom).
    const double ijk[3] = {m.i, m.j, m.k};
    const double offset_a = ijk[f.a], offset_b = ijk[f.b];
    const double top = c.incremental ? bottom + ijk[f.normal] : ijk[f.normal];
    // A run that would not end in a sane time is refused, never run.
    const double repeats_asked = w.l.value_or(1);
    const bool pecks = c.code == 730 || c.code == 830;
    if (repeats_asked * (pecks ? std::ceil((r - bottom) / m.q) + 1 : 1) > most_steps)
        return "more than " + std::to_string(static_cast<long long>(most_steps)) +
               " holes and pecks on one line (L or Q)";

    if (old_normal < r) {  // below the R plane: straight up to it first
        steps.traverse(cy.at(coord(c.position, f.a), coord(c.position, f.b), r));
        old_normal = r;
        current_normal = r;
    }
    const double clear = c.retract == RetractMode::r_plane ? r : old_normal;
    const auto repeats = static_cast<long long>(repeats_asked);
    for (long long repeat = repeats; repeat > 0; --repeat) {
        a += step_a;
        b += step_b;
        if (repeat == repeats && current_normal > r) {
            cy.traverse(a, b, current_normal);
            cy.traverse(a, b, r);
        } else {
            cy.traverse(a, b, clear);
            if (clear > r)
                cy.traverse(a, b, r);
        }
        drill(cy, c, a, b, r, clear, bottom, m, offset_a, offset_b, top);
    }
    end = cy.at(a, b, clear);
    return {};
}

}  // namespace ketrun::gcode
