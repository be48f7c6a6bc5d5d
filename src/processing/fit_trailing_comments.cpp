// ( ) comments after all the code of a line go behind the profile's comment
// character: firmware that reads only ; comments would read the letters in
// them as parameters, and behind a ; they are comments to every firmware.
#include "processing/line_rewrite.h"

#include <algorithm>

namespace ketrun {
namespace {

class TrailingComments : public LineRewrite {
public:
    TrailingComments(std::string_view commentchar, FitCounts& counts) : commentchar_(commentchar), counts_(counts) {}
    unsigned hooks() const noexcept override { return fits; }
    unsigned needs() const noexcept override { return holds_comment; }

    bool fit(FittedLine& line) override
    {
        const gcode::Block& b = line.block();
        if (b.origin.empty() || !b.error.empty())
            return false;
        const auto paren = std::find_if(b.comments.begin(), b.comments.end(),
                                        [](const gcode::Comment& c) { return !c.semicolon; });
        if (paren == b.comments.end() || paren->begin < b.origin.back())
            return false;
        line.replace(paren->begin, paren->begin, commentchar_);
        ++counts_.trailing_comments;
        return false;
    }

private:
    std::string commentchar_;
    FitCounts& counts_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_trailing_comments(const gcode::MachineProfile& profile, FitCounts& counts)
{
    return std::make_unique<TrailingComments>(profile.commentchar, counts);
}

}  // namespace ketrun
