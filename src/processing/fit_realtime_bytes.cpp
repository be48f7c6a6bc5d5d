// Characters a firmware acts on the moment they arrive (status report, feed
// hold, reset, overrides: gcode/machine_profiles.cpp names them), replaced
// by a blank wherever they stand in a comment: F-Engrave's own comments,
// START and END, lines made comments by the fitting. A blank, because every
// firmware reads it as nothing at all; a whole UTF-8 character is replaced
// by one blank, so no broken UTF-8 is written. In code such a character is
// left for the check to name: replacing it would change the code.
#include "processing/line_rewrite.h"

#include "gcode/machine_rules.h"

namespace ketrun {
namespace {

class RealtimeBytes : public LineRewrite {
public:
    RealtimeBytes(const gcode::RealtimeSet& set, FitCounts& counts) : set_(set), counts_(counts) {}
    unsigned hooks() const noexcept override { return writes; }

    bool write(std::string_view line, std::string& out) override
    {
        if (!may_hold_one(line))
            return false;
        gcode::lex_line(line, block_);
        const std::uint64_t before = counts_.realtime;
        std::size_t copied = 0;
        out.clear();
        for (const gcode::Comment& c : block_.comments)
            copied = replace_in(line, c.begin, c.end, copied, out);
        if (block_.error == "unclosed comment")  // the rest of the line is a comment to the firmware
            copied = replace_in(line, block_.error_at, line.size(), copied, out);
        out.append(line.substr(copied));
        return counts_.realtime != before;
    }

    // A part of a long comment line may end inside a character: each byte
    // that may act, or begin a character that acts, is judged on its own.
    bool write_part(std::string_view part, std::string& out) override
    {
        if (!may_hold_one(part))
            return false;
        out.assign(part);
        for (char& c : out) {
            if (gcode::may_act(set_, static_cast<unsigned char>(c))) {
                c = ' ';
                ++counts_.realtime;
            }
        }
        return true;
    }

private:
    bool may_hold_one(std::string_view text) const
    {
        for (const char c : text) {
            if (gcode::may_act(set_, static_cast<unsigned char>(c)))
                return true;
        }
        return false;
    }

    // Copies line[copied, end) to `out` with each acting character in [begin, end) a blank.
    std::size_t replace_in(std::string_view line, std::size_t begin, std::size_t end, std::size_t copied,
                           std::string& out)
    {
        std::size_t size = 0;
        for (std::size_t at = begin; at < end;) {
            const std::size_t found = gcode::find_realtime_character(set_, line.substr(at, end - at), size);
            if (found == std::string_view::npos)
                break;
            out.append(line.substr(copied, at + found - copied));
            out += ' ';
            copied = at = at + found + size;
            ++counts_.realtime;
        }
        return copied;
    }

    const gcode::RealtimeSet& set_;
    FitCounts& counts_;
    gcode::Block block_;
};

}  // namespace

std::unique_ptr<LineRewrite> fit_realtime_bytes(const gcode::MachineProfile& profile, FitCounts& counts)
{
    if (!profile.realtime)
        return nullptr;
    return std::make_unique<RealtimeBytes>(*profile.realtime, counts);
}

std::string without_realtime_characters(const gcode::MachineProfile& profile, std::string_view line,
                                        FitCounts& counts)
{
    std::string written;
    if (!profile.realtime || !profile.fits_by(gcode::Fit::realtime_bytes) ||
        !RealtimeBytes(*profile.realtime, counts).write(line, written))
        return std::string(line);
    return written;
}

}  // namespace ketrun
