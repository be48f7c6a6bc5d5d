// An M2 or M30 before the last piece would end the program there: the
// spindle stops and the pieces after it never run. Alone on its line it
// becomes a comment line; beside other codes it is removed. A program end
// the firmware doesn't have (Marlin's M2), or has for something else
// (Marlin's and Klipper's M30 are SD card commands), goes in the last piece
// too.
#include "processing/line_rewrite.h"

#include "gcode/machine_rules.h"

#include <algorithm>
#include <span>

namespace ketrun {
namespace {

class ProgramEnds : public LineRewrite {
public:
    ProgramEnds(FitCounts& counts, std::span<const int> foreign) : counts_(counts), foreign_(foreign) {}
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return foreign_.empty() ? before_last_piece : holds_codes; }

    bool fit(FittedLine& line) override
    {
        const bool last = line.last_piece();
        const auto& words = line.block().words;
        const auto ends = [&](const gcode::Word& w) {
            const int code = gcode::code_of_word(w.value);
            return w.letter == 'M' && !w.computed && (code == 20 || code == 300) &&
                   (!last || std::find(foreign_.begin(), foreign_.end(), code) != foreign_.end());
        };
        const auto it = std::find_if(words.begin(), words.end(), ends);
        if (it == words.end())
            return false;
        if (last)
            ++counts_.foreign_ends;
        else
            ++counts_.program_ends;
        if (!last && counts_.end_places.size() < kept_end_places)
            counts_.end_places.push_back(std::string(line.slot()) + " line " + std::to_string(line.number()));
        if (words.size() == 1)
            return line.make_comment();
        line.remove(it->begin, it->end);
        return false;
    }

private:
    FitCounts& counts_;
    std::span<const int> foreign_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_program_ends(FitCounts& counts, std::span<const int> foreign_ends)
{
    return std::make_unique<ProgramEnds>(counts, foreign_ends);
}

}  // namespace ketrun
