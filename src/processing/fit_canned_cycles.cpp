// Canned cycles for firmware without them: each line that runs a cycle (the
// cycle's own line, and each later line of axis words while it is in force)
// becomes a comment, followed by the plain moves LinuxCNC makes of it, as the
// chain's interpreter read them: G0 and G1 to each point with all three
// axes, G4 for a dwell (in the firmware's own unit), M3, M4 or M5 for the
// spindle (G84, G86, G87, G88), the firmware's pause for G88's stop. Words
// of the line that aren't the cycle's (an S, an M3, a G17) go on a line
// before them. In G91 the points are written between G90 and G91. A line the
// interpreter refuses is left as it is, for the check to name.
#include "processing/line_rewrite.h"

#include "gcode/machine_rules.h"
#include "processing/length_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ketrun {
namespace {

using gcode::MoveKind;

// The words a cycle line gives the cycle, which its moves stand for.
bool cycle_word(const gcode::Word& w)
{
    if (w.letter == 'G') {
        const int code = gcode::code_of_word(w.value);
        return code == 730 || (code >= 800 && code <= 890 && code % 10 == 0) || code == 980 || code == 990 ||
               code == 900 || code == 910;
    }
    return std::string_view("XYZRQPLIJKFN").find(w.letter) != std::string_view::npos;
}

class CannedCycles : public LineRewrite {
public:
    CannedCycles(FitCounts& counts, const gcode::MachineProfile& profile, double rapid_rate)
        : counts_(counts), pause_(profile.pauses.empty() ? "M0" : profile.pauses.front()),
          dwell_in_ms_(profile.dwell_in_ms), rapid_rate_(profile.fits_by(gcode::Fit::rapid_feed) ? rapid_rate : 0)
    {
    }
    unsigned hooks() const noexcept override { return fits; }
    bool reads_moves() const noexcept override { return true; }

    bool fit(FittedLine& line) override
    {
        const FittedLine::Reading& r = line.reading();
        if (r.after->motion != gcode::MotionMode::cycle || r.moves.empty())
            return false;
        std::vector<std::string> lines;
        other_words(line, lines);
        if (r.before->distance == gcode::DistanceMode::incremental)
            lines.emplace_back("G90");
        // The events before the first move are the line's other words' (an
        // M3 beside the cycle), written with them; the cycle's own come after.
        std::size_t event = 0;
        while (event < r.events.size() && r.events[event].after_moves == 0)
            ++event;
        for (std::size_t i = 0; i <= r.moves.size(); ++i) {
            for (; event < r.events.size() && r.events[event].after_moves == i; ++event)
                lines.push_back(event_text(r.events[event]));
            if (i < r.moves.size())
                lines.push_back(move_text(r.moves[i], r.writes_inch));
        }
        if (r.after->distance == gcode::DistanceMode::incremental)
            lines.emplace_back("G91");
        ++counts_.cycle_lines;
        counts_.added_lines += lines.size();
        return line.replace_with(std::move(lines));
    }

private:
    std::string move_text(const gcode::Move& m, bool inch) const
    {
        const bool rapid = m.kind == MoveKind::rapid;
        std::string text = rapid ? "G0" : "G1";
        for (int axis = 0; axis < 3; ++axis) {
            text += ' ';
            text += "XYZ"[axis];
            text += length_text(gcode::coord(m.end, axis), inch);
        }
        if (!rapid)
            text += " F" + speed_text(m.feed, inch);
        else if (rapid_rate_ > 0)
            text += " F" + speed_text(rapid_rate_, inch);
        return text;
    }

    std::string event_text(const FittedLine::Event& e) const
    {
        switch (e.kind) {
        case FittedLine::Event::Kind::dwell:
            return "G4 P" + speed_text(dwell_in_ms_ ? e.seconds * 1000 : e.seconds, false);
        case FittedLine::Event::Kind::spindle:
            return e.spindle == gcode::Spindle::off ? "M5" : e.spindle == gcode::Spindle::clockwise ? "M3" : "M4";
        default: return std::string(pause_);
        }
    }

    // The line's words that aren't the cycle's, as written, on a line of their own.
    static void other_words(const FittedLine& line, std::vector<std::string>& lines)
    {
        std::string text;
        for (const gcode::Word& w : line.block().words) {
            if (cycle_word(w))
                continue;
            if (!text.empty())
                text += ' ';
            text += line.text().substr(w.begin, w.end - w.begin);
        }
        if (!text.empty())
            lines.push_back(std::move(text));
    }

    FitCounts& counts_;
    std::string_view pause_;
    bool dwell_in_ms_;
    double rapid_rate_;  // mm/min, where rapids are given the top speed; else 0
};

}  // namespace

std::unique_ptr<LineRewrite> fit_canned_cycles(FitCounts& counts, const gcode::MachineProfile& profile,
                                               double rapid_rate)
{
    return std::make_unique<CannedCycles>(counts, profile, rapid_rate);
}

}  // namespace ketrun
