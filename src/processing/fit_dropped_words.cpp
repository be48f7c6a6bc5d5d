// Codes the firmware lacks that don't move the tool (G64 path blending,
// G61.1 exact stop, M7 mist) removed with the value words that belong to
// them, so that the firmware reads the rest of the line.
#include "processing/line_rewrite.h"

#include "gcode/machine_rules.h"

#include <algorithm>
#include <vector>

namespace ketrun {
namespace {

using gcode::Word;

// G and M codes that take a P or Q word of their own: a P or Q beside them
// may not belong to the code being dropped.
bool takes_p_or_q(const Word& w, int code)
{
    if (w.letter == 'G')
        return code == 20 || code == 30 || code == 40 || code == 50 || code == 100 || code == 730 || code == 760 ||
               (code >= 820 && code <= 890);
    return code >= 620;  // M62 to M68 and the user's M100 to M199
}

class DroppedWords : public LineRewrite {
public:
    DroppedWords(std::span<const gcode::DroppedCode> dropped, FitCounts& counts) : dropped_(dropped), counts_(counts)
    {
    }
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return holds_codes; }

    bool fit(FittedLine& line) override
    {
        if (!has_dropped_code(line.block()))
            return false;
        gone_.clear();
        const auto& words = line.block().words;
        for (const gcode::DroppedCode& d : dropped_) {
            const auto dropped = std::find_if(words.begin(), words.end(), [&d](const Word& w) {
                return w.letter == d.letter && !w.computed && gcode::code_of_word(w.value) == d.code;
            });
            if (dropped == words.end())
                continue;
            gone_.push_back(&*dropped);
            for (const Word& w : words) {
                if (d.parameters.find(w.letter) != std::string_view::npos)
                    gone_.push_back(&w);
            }
        }
        if (gone_.empty() || !parameters_are_theirs(words))
            return false;
        std::sort(gone_.begin(), gone_.end(), [](const Word* a, const Word* b) { return a->begin < b->begin; });
        std::string removed;
        for (const Word* w : gone_) {
            if (!removed.empty())
                removed += ' ';
            removed += line.text().substr(w->begin, w->end - w->begin);
            line.remove(w->begin, w->end);
        }
        count(removed);
        return false;
    }

private:
    // Whether the line holds a code the firmware lacks: most lines don't, so
    // each code is worked out once here.
    bool has_dropped_code(const gcode::Block& b) const
    {
        for (const Word& w : b.words) {
            if ((w.letter != 'G' && w.letter != 'M') || w.computed)
                continue;
            const int code = gcode::code_of_word(w.value);
            for (const gcode::DroppedCode& d : dropped_)
                if (d.letter == w.letter && d.code == code)
                    return true;
        }
        return false;
    }

    // A P or Q word goes with the dropped code only when no other code on the line takes one.
    bool parameters_are_theirs(const std::vector<Word>& words) const
    {
        return std::none_of(words.begin(), words.end(), [this](const Word& w) {
            const bool dropping = std::find(gone_.begin(), gone_.end(), &w) != gone_.end();
            return !dropping && (w.letter == 'G' || w.letter == 'M') && takes_p_or_q(w, gcode::code_of_word(w.value));
        });
    }

    void count(const std::string& removed)
    {
        const auto it = std::find_if(counts_.dropped.begin(), counts_.dropped.end(),
                                     [&removed](const auto& d) { return d.first == removed; });
        if (it != counts_.dropped.end())
            ++it->second;
        else
            counts_.dropped.emplace_back(removed, 1);
    }

    std::span<const gcode::DroppedCode> dropped_;
    FitCounts& counts_;
    std::vector<const Word*> gone_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_dropped_words(const gcode::MachineProfile& profile, FitCounts& counts)
{
    return std::make_unique<DroppedWords>(profile.dropped, counts);
}

}  // namespace ketrun
