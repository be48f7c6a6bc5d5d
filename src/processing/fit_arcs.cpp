// Arcs a firmware can read, for firmware without radius arcs or without arcs
// in incremental distance (G91). The arc is the one LinuxCNC makes of the
// line, as the chain's interpreter read it: an R arc is written with its
// centre (I J, I K or J K from the start, the R word's place), the sign of R
// having chosen the long or the short way; an arc under G91 is written with
// absolute coordinates between a G90 line and a G91 line. A line the
// interpreter refuses (a radius too small, an R full circle) is left as it
// is, for the check to name.
#include "processing/line_rewrite.h"

#include "gcode/arc_geometry.h"
#include "gcode/machine_rules.h"
#include "processing/length_text.h"

#include <algorithm>
#include <string>

namespace ketrun {
namespace {

using gcode::coord;


const gcode::Word* find_word(const gcode::Block& block, char letter)
{
    const auto it = std::find_if(block.words.begin(), block.words.end(),
                                 [letter](const gcode::Word& w) { return w.letter == letter; });
    return it == block.words.end() ? nullptr : &*it;
}

// The one arc the line makes, if it makes one and nothing else.
const gcode::Move* only_arc(const FittedLine& line)
{
    const auto moves = line.reading().moves;
    if (moves.size() != 1 || moves.front().kind != gcode::MoveKind::arc)
        return nullptr;
    return &moves.front();
}

class Arcs : public LineRewrite {
public:
    Arcs(FitCounts& counts, bool radius, bool relative) : counts_(counts), radius_(radius), relative_(relative) {}
    unsigned hooks() const noexcept override { return fits; }
    bool reads_moves() const noexcept override { return true; }

    bool fit(FittedLine& line) override
    {
        const gcode::Move* arc = only_arc(line);
        if (!arc)
            return false;
        const FittedLine::Reading& r = line.reading();
        if (radius_ && centre_form(line, *arc))
            ++counts_.radius_arcs;
        if (relative_ && r.before->distance == gcode::DistanceMode::incremental && absolute_form(line, *arc))
            ++counts_.relative_arcs;
        return false;
    }

private:
    // The R word becomes the centre's offsets from the start.
    bool centre_form(FittedLine& line, const gcode::Move& arc)
    {
        const gcode::Word* r = find_word(line.block(), 'R');
        if (!r || line.claimed(r->begin, r->end))
            return false;
        const auto [a, b, normal] = gcode::plane_frame(arc.plane);
        static constexpr char letters[] = {'I', 'J', 'K'};
        const bool absolute_centre = line.reading().after->arc_distance == gcode::DistanceMode::absolute;
        const bool inch = line.reading().writes_inch;
        const auto offset = [&](int axis) {
            const double centre = coord(arc.centre, axis);
            return length_text(absolute_centre ? centre : centre - coord(arc.start, axis), inch);
        };
        std::string text(1, letters[a]);
        text += offset(a);
        text += ' ';
        text += letters[b];
        text += offset(b);
        line.replace(r->begin, r->end, std::move(text));
        return true;
    }

    // The target in absolute (program) coordinates, between G90 and G91.
    bool absolute_form(FittedLine& line, const gcode::Move& arc)
    {
        const gcode::Block& block = line.block();
        static constexpr char axes[] = {'X', 'Y', 'Z'};
        const bool inch = line.reading().writes_inch;
        for (int axis = 0; axis < 3; ++axis) {
            const gcode::Word* w = find_word(block, axes[axis]);
            if (w && !line.claimed(w->begin, w->end))
                line.replace(w->begin, w->end, axes[axis] + length_text(coord(arc.end, axis), inch));
        }
        bool distance_on_line = false;
        for (const gcode::Word& w : block.words) {
            if (w.letter == 'G' && !w.computed && gcode::code_of_word(w.value) == 910 && !line.claimed(w.begin, w.end)) {
                line.replace(w.begin, w.end, "G90");
                distance_on_line = true;
            }
        }
        if (!distance_on_line) {
            line.add_line_before("G90");
            ++counts_.added_lines;
        }
        line.add_line_after("G91");
        ++counts_.added_lines;
        return true;
    }

    FitCounts& counts_;
    bool radius_, relative_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_arcs(FitCounts& counts, bool radius, bool relative)
{
    return std::make_unique<Arcs>(counts, radius, relative);
}

}  // namespace ketrun
