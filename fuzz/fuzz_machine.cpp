// Feeds random bytes to the fitting of a machine profile and to the check:
// the profile comes from the first byte, the block size from the second. The
// fitted copy must not depend on where the blocks end, must keep every line
// (a fitted line is rewritten, never removed; it is split only into the
// lines the fitting counts as added: its commands one a line, a G90 and a
// G91 around an arc under G91), must leave no
// character the firmware acts on as it arrives in a comment, and the check of
// the copy must neither crash nor hang.
#include "files/line_end.h"
#include "gcode/job_reader.h"
#include "gcode/lexer.h"
#include "gcode/machine_check.h"
#include "gcode/machine_rules.h"
#include "processing/machine_fitter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace ketrun;

// Lines as the converter counts them: LF, CR LF and a lone CR end one.
std::size_t lines_of(std::string_view text)
{
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n')
            ++lines;
    }
    return lines;
}

std::string fitted(const gcode::MachineProfile& profile, std::string_view text, std::size_t block, bool last,
                   std::uint64_t* added_lines = nullptr)
{
    MachineFitter fitter(profile, profile.commentchar);
    std::string copy = fitter.fit_text(text, "MAIN", last, block);
    if (added_lines)
        *added_lines = fitter.counts().added_lines;
    return copy;
}

// Whether a comment of a line of `text` still holds a character the firmware acts on.
bool acting_character_in_a_comment(const gcode::RealtimeSet& set, std::string_view text)
{
    gcode::Block block;
    std::size_t size = 0;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find_first_of("\r\n", from);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view line = text.substr(from, end - from);
        from = end + 1;
        if (line.size() > gcode::max_line_length)
            continue;
        gcode::lex_line(line, block);
        for (const gcode::Comment& c : block.comments) {
            if (gcode::find_realtime_character(set, line.substr(c.begin, c.end - c.begin), size) != std::string_view::npos)
                return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto profiles = gcode::machine_profiles();
    const gcode::MachineProfile& profile = profiles[data[0] % profiles.size()];
    const bool last = data[0] & 0x80;
    const std::size_t block = 1 + data[1] % 8;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::uint64_t added_lines = 0;
    const std::string whole = fitted(profile, text, text.size() + 1, last, &added_lines);
    if (fitted(profile, text, block, last) != whole)
        std::abort();
    if (lines_of(whole) != lines_of(text) + added_lines)
        std::abort();
    if (profile.realtime && acting_character_in_a_comment(*profile.realtime, whole))
        std::abort();
    std::size_t problems = 0;
    gcode::check_machine_text(profile, whole, "fuzz.gcode", [&problems](const gcode::MachineProblem&) { ++problems; });
    return 0;
}
