// An M2 or M30 before the last piece would end the program there: the
// spindle stops and the pieces after it never run. Alone on its line it
// becomes a comment line; beside other codes it is removed.
#include "processing/line_rewrite.h"

#include "gcode/machine_rules.h"

#include <algorithm>

namespace ketrun {
namespace {

class ProgramEnds : public LineRewrite {
public:
    explicit ProgramEnds(FitCounts& counts) : counts_(counts) {}
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return before_last_piece; }

    bool fit(FittedLine& line) override
    {
        if (line.last_piece())
            return false;
        const auto& words = line.block().words;
        const auto ends = [](const gcode::Word& w) {
            const int code = gcode::code_of_word(w.value);
            return w.letter == 'M' && !w.computed && (code == 20 || code == 300);
        };
        const auto it = std::find_if(words.begin(), words.end(), ends);
        if (it == words.end())
            return false;
        ++counts_.program_ends;
        if (counts_.end_places.size() < kept_end_places)
            counts_.end_places.push_back(std::string(line.slot()) + " line " + std::to_string(line.number()));
        if (words.size() == 1)
            return line.make_comment();
        line.remove(it->begin, it->end);
        return false;
    }

private:
    FitCounts& counts_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_program_ends(FitCounts& counts) { return std::make_unique<ProgramEnds>(counts); }

}  // namespace ketrun
