/*
 * Checks a G-code file against a machine's profile and hands each finding to a sink. Bytes pass
 * from MachineCheck to Lines, whose splitter calls back once per line; the line is lexed, tried
 * against the profile's line rules, then followed for what depends on earlier lines, such as code
 * after a program end or the units in force at a tool change. Blocks may be cut anywhere, but
 * finish must come once after the last: a final line without a line end, the extension check and
 * the closing notes wait for it.
 */
#include "gcode/machine_check.h"

#include "files/file_handles.h"
#include "gcode/job_reader.h"
#include "gcode/lexer.h"
#include "gcode/line_splitter.h"
#include "gcode/machine_rules.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

namespace ketrun::gcode {
namespace {

// In bytes, not characters; the "..." of a cut line comes on top.
constexpr std::size_t excerpt_limit = 60;
constexpr std::size_t max_held = 256;  // problems held back behind an M2, at most
constexpr std::string_view dash = " \xE2\x80\x94 ";  // an em dash between the line and what the firmware does
// The marker line the run writes before the tool-change block.
constexpr std::string_view toolchange_marker = "#####Tool change line added below here";

// Returns the first rule of that kind, or null when the profile has none. The pointer leads into
// the profile's own list, so it holds only while that list is unchanged.
const Rule* rule_of(const MachineProfile& profile, RuleKind kind)
{
    const auto it = std::find_if(profile.rules.begin(), profile.rules.end(),
                                 [kind](const Rule& rule) { return rule.kind == kind; });
    return it == profile.rules.end() ? nullptr : &*it;
}

// The codes of a line the whole-file rules look for, found in one pass.
struct LineCodes {
    bool ends_program = false;  // M2, M30
    bool moves = false;         // G0, G1
    bool inch = false, mm = false;

    explicit LineCodes(const Block& b)
    {
        for (const Word& w : b.words) {
            // A computed word has no value yet, so "M[1+1]" isn't taken for an M2.
            if (w.computed || (w.letter != 'G' && w.letter != 'M'))
                continue;
            // Codes are compared in tenths: 20 is M2, 300 is M30, 10 is G1 and 200 is G20.
            const int code = code_of_word(w.value);
            if (w.letter == 'M')
                ends_program = ends_program || code == 20 || code == 300;
            else {
                moves = moves || code == 0 || code == 10;
                inch = inch || code == 200;
                mm = mm || code == 210;
            }
        }
    }
};

// The extension of a shown file name, without the dot; "" when it has none.
std::string_view extension_of(std::string_view name)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    // "part.v2.nc" gives "nc"; a name that only begins with a dot, such as ".nc", has no
    // extension.
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : base.substr(dot + 1);
}

// Only `text` is upper-cased, so `prefix` must be in capitals: "NC" fits "nc" and "ncx".
bool begins_with_any_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return std::toupper(static_cast<unsigned char>(t)) == p;
           });
}

}  // namespace

// The check's reading of one file: the line rules per line, the whole-file
// rules from what it keeps between lines.
class MachineCheck::Lines {
public:
    // Keeps a reference to the profile and a pointer to one of its rules, so the profile must
    // outlive the check.
    Lines(const MachineProfile& profile, std::string shown, ProblemSink sink)
        : profile_(profile), shown_(std::move(shown)), sink_(std::move(sink)), splitter_(*this, max_line_length),
          program_end_rule_(rule_of(profile, RuleKind::program_end))
    {
        rules_.follows_modes = rule_of(profile, RuleKind::radius_arc) || rule_of(profile, RuleKind::relative_arc);
    }

    void feed(const char* data, std::size_t size) { splitter_.feed(data, size); }

    // The order matters. The splitter may still hand over a last line, which can turn a waiting M2
    // into a problem. The waiting M2 must be dropped before the extension check, or report() would
    // hold that problem back with nothing left to release it. The notes come last because they
    // depend on whether any problem was reported.
    void finish()
    {
        splitter_.finish();
        pending_end_.reset();  // nothing followed it
        release_held();
        check_extension();
        give_notes();
    }

    // LineSplitter's handler.
    void line(std::string_view text, std::string_view)
    {
        // Counted before the early return, so empty lines keep the numbering right; the first line
        // is 1.
        ++number_;
        if (text.empty())
            return;
        lex_line(text, block_);
        found_.clear();
        apply_line_rules(profile_, text, block_, rules_, found_);
        // Comes before follow_program, so while an M2 waits these problems are held, and the M2's
        // own goes out ahead of them.
        for (const std::string& what : found_)
            report(number_, excerpt(text), what);
        note_ignored_codes();
        const LineCodes codes(block_);
        follow_program(text, codes);
        follow_units(text, codes);
    }
    void long_part(std::string_view) {}
    void long_end(std::string_view)
    {
        // The splitter calls this once after the parts of a long line, so however many parts there
        // were, it counts as one line.
        ++number_;
        report(number_, "(a line of more than " + std::to_string(max_line_length) + " bytes)",
               "not checked: no firmware reads a line this long");
    }

private:
    // While an M2 waits for what follows it, later problems wait too (a
    // few), so the problems come in the order of their lines.
    void report(std::uint64_t line, const std::string& shown_line, std::string_view what)
    {
        problems_ = true;
        MachineProblem problem{shown_, line, shown_line + std::string(dash) + std::string(what)};
        // Past max_held a problem goes out at once, ahead of those held, so the list stays
        // bounded.
        if (pending_end_ && held_.size() < max_held)
            held_.push_back(std::move(problem));
        else
            sink_(problem);
    }

    void release_held()
    {
        for (const MachineProblem& problem : held_)
            sink_(problem);
        held_.clear();
    }

    // An M2 or M30 is a problem once code follows it.
    void follow_program(std::string_view text, const LineCodes& codes)
    {
        if (!program_end_rule_)
            return;
        // Comments, a '%' line and a bare line number aren't code, so an M2 followed by "%" is no
        // problem.
        const bool code = !block_.words.empty() || !block_.assignments.empty() || block_.o_word;
        if (pending_end_ && code) {
            const PendingEnd end = std::move(*pending_end_);
            pending_end_.reset();
            // This problem goes to the sink without report(), so the flag is set here.
            problems_ = true;
            sink_({shown_, end.line, end.text + std::string(dash) + std::string(program_end_rule_->what)});
            release_held();
        }
        if (codes.ends_program) {
            release_held();
            pending_end_ = PendingEnd{number_, excerpt(text)};
        }
    }

    // The tool-change block's first move must not be read in inches.
    void follow_units(std::string_view text, const LineCodes& codes)
    {
        // The marker is a comment line, or, with no comment character, one the lexer can't read.
        const bool may_be_marker = !block_.comments.empty() || !block_.error.empty();
        if (may_be_marker && text.find(toolchange_marker) != std::string_view::npos) {
            in_toolchange_ = true;
            return;
        }
        // A line with an error may be read only in part, so it changes neither the units nor the
        // wait for the first move.
        if (!block_.error.empty())
            return;
        // Done before the move is judged, so "G21 G0 Z40" counts as millimetres. With both codes
        // on one line, G20 wins.
        if (codes.inch || codes.mm)
            inch_ = codes.inch;
        // Judges the first line with a G0 or G1 after the marker, then waits for the next marker.
        if (in_toolchange_ && codes.moves) {
            in_toolchange_ = false;
            if (inch_)
                report(number_, excerpt(text),
                       "the tool-change block moves in inches here: G20 is in force, so its Z40 rises 40 inches");
        }
    }

    // The codes of the line the firmware ignores as it comes.
    void note_ignored_codes()
    {
        const auto& ignored = profile_.ignored_codes;
        if (ignored.empty())
            return;
        // Entry i belongs to ignored[i]. The size changes only on the first call, so marks from
        // earlier lines stay.
        ignored_seen_.resize(ignored.size());
        for (const Word& w : block_.words) {
            if ((w.letter != 'M' && w.letter != 'G') || w.computed)
                continue;
            const int code = code_of_word(w.value);
            for (std::size_t i = 0; i < ignored.size(); ++i)
                if (ignored[i].letter == w.letter && ignored[i].code == code)
                    ignored_seen_[i] = true;
        }
    }

    // "M0 (an LCD), M3, M5 (SPINDLE_FEATURE)": the codes seen, in the
    // profile's order, each run of codes with what brings them.
    std::string ignored_codes_seen() const
    {
        const auto& ignored = profile_.ignored_codes;
        std::string codes;
        for (std::size_t i = 0; i < ignored_seen_.size(); ++i) {
            if (!ignored_seen_[i])
                continue;
            codes += (codes.empty() ? "" : ", ") + std::string(1, ignored[i].letter) + code_text(ignored[i].code);
            // If M3 and M5 are seen and have the same `brings`, M3 finds M5 as the next and adds
            // nothing; M5 finds none and writes the bracket for both. Testing the size first keeps
            // `next` from indexing past the end.
            std::size_t next = i + 1;
            while (next < ignored_seen_.size() && !ignored_seen_[next])
                ++next;
            const bool last_of_run = next == ignored_seen_.size() || ignored[next].brings != ignored[i].brings;
            if (last_of_run && !ignored[i].brings.empty())
                codes += " (" + std::string(ignored[i].brings) + ")";
        }
        return codes;
    }

    void give_notes()
    {
        if (std::find(ignored_seen_.begin(), ignored_seen_.end(), true) != ignored_seen_.end())
            sink_({shown_, 0, replace_codes(profile_.ignored_note, ignored_codes_seen()), true});
        if (problems_ && !profile_.after_error_note.empty())
            sink_({shown_, 0, std::string(profile_.after_error_note), true});
    }

    static std::string code_text(int tenfold)
    {
        // 382 gives "38.2" and 30 gives "3".
        return std::to_string(tenfold / 10) + (tenfold % 10 ? "." + std::to_string(tenfold % 10) : std::string());
    }

    static std::string replace_codes(std::string_view text, const std::string& codes)
    {
        std::string out(text);
        const std::size_t at = out.find("{codes}");
        // 7 is the length of "{codes}". Only the first one is replaced, and a text without it
        // comes back unchanged.
        if (at != std::string::npos)
            out.replace(at, 7, codes);
        return out;
    }

    void check_extension()
    {
        const Rule* rule = rule_of(profile_, RuleKind::extension);
        const std::string_view extension = extension_of(shown_);
        if (rule && !begins_with_any_case(extension, rule->letters))
            report(0, "the extension ." + std::string(extension), rule->what);
    }

    // `text` is a copy, because the view the splitter hands over is good only during the call.
    struct PendingEnd {
        std::uint64_t line;
        std::string text;
    };

    const MachineProfile& profile_;
    std::string shown_;
    ProblemSink sink_;
    // Holds a reference back to this object, so a Lines must stay at one address; MachineCheck
    // keeps it on the heap.
    LineSplitter<Lines> splitter_;
    // Null when the profile has no such rule; follow_program then does nothing.
    const Rule* program_end_rule_;
    Block block_;
    RuleState rules_;
    std::vector<std::string> found_;
    std::uint64_t number_ = 0;
    std::optional<PendingEnd> pending_end_;
    std::vector<MachineProblem> held_;
    bool in_toolchange_ = false;
    // Millimetres are assumed until a G20 is read.
    bool inch_ = false;
    bool problems_ = false;          // a problem was reported
    std::vector<bool> ignored_seen_;  // by the profile's ignored codes: seen in the file
};

MachineCheck::MachineCheck(const MachineProfile& profile, std::string file_shown, ProblemSink sink)
    : lines_(std::make_unique<Lines>(profile, std::move(file_shown), std::move(sink)))
{
}

// Defined here because unique_ptr needs the complete Lines to delete it.
MachineCheck::~MachineCheck() = default;

void MachineCheck::feed(const char* data, std::size_t size) { lines_->feed(data, size); }

void MachineCheck::finish() { lines_->finish(); }

void check_machine_file(const MachineProfile& profile, const std::filesystem::path& file, std::string shown,
                        const ProblemSink& sink)
{
    InputFile in(file);
    MachineCheck check(profile, std::move(shown), sink);
    const auto buffer = std::make_unique<char[]>(io_block_size);
    // A read of 0 bytes ends the loop. The buffer can be refilled each time, as the splitter keeps
    // its own copy of a line that goes on in the next block.
    while (const std::size_t got = in.read(buffer.get(), io_block_size))
        check.feed(buffer.get(), got);
    check.finish();
}

void check_machine_text(const MachineProfile& profile, std::string_view text, std::string shown,
                        const ProblemSink& sink)
{
    MachineCheck check(profile, std::move(shown), sink);
    check.feed(text.data(), text.size());
    check.finish();
}

std::string problem_entry(const MachineProblem& problem)
{
    if (problem.note)
        return problem.file + ": note: " + problem.text;
    if (problem.line == 0)
        return problem.file + ": " + problem.text;
    return problem.file + " line " + std::to_string(problem.line) + ": " + problem.text;
}

std::string excerpt(std::string_view line)
{
    // If a two-byte character takes bytes 59 and 60, the cut at 60 would split it; byte 60 is a
    // continuation byte, so the size drops to 59. A line of 60 bytes or fewer is kept whole.
    std::size_t size = std::min(line.size(), excerpt_limit);
    // Don't cut inside a UTF-8 sequence.
    while (size < line.size() && size > 0 && (static_cast<unsigned char>(line[size]) & 0xC0) == 0x80)
        --size;
    std::string shown(line.substr(0, size));
    for (char& c : shown) {
        // Control characters are replaced one for one, so the excerpt stays on one line; bytes of
        // 0x80 and above are left as they are.
        if (c == '\t')
            c = ' ';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return size < line.size() ? shown + "..." : shown;
}

}  // namespace ketrun::gcode
