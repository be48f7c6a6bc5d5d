#include "processing/machine_fitter.h"

#include "files/line_end.h"
#include "gcode/expression.h"
#include "gcode/interpreter.h"
#include "gcode/job_reader.h"
#include "gcode/lexer.h"
#include "gcode/line_splitter.h"
#include "gcode/machine_rules.h"
#include "processing/inch_to_mm.h"
#include "processing/line_edit.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace ketrun {

using gcode::Block;
using gcode::Fit;
using gcode::Word;

namespace {

constexpr std::size_t kept_places = 5;

// Where the copy goes: a file, or a string for tests.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void put(const char* data, std::size_t size) = 0;
    void put(std::string_view text) { put(text.data(), text.size()); }
    // A reader of the fitted job takes the lines it lexed as they are.
    virtual bool takes_lexed() const { return false; }
    virtual void put_lexed(std::string_view /*line*/, Block& /*block*/) {}
};

class FileSink : public ByteSink {
public:
    explicit FileSink(OutputFile& out) : out_(out) {}
    void put(const char* data, std::size_t size) override { out_.put(data, size); }
    using ByteSink::put;

private:
    OutputFile& out_;
};

class StringSink : public ByteSink {
public:
    std::string text;
    void put(const char* data, std::size_t size) override { text.append(data, size); }
    using ByteSink::put;
};

class ReaderSink : public ByteSink {
public:
    explicit ReaderSink(gcode::RewrittenText& out) : out_(out) {}
    void put(const char* data, std::size_t size) override { out_.put(data, size); }
    using ByteSink::put;
    bool takes_lexed() const override { return true; }
    void put_lexed(std::string_view line, Block& block) override { out_.put_lexed(line, block); }

private:
    gcode::RewrittenText& out_;
};

class NoMoves : public gcode::MoveSink {
public:
    void move(const gcode::Move&) override {}
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// G and M codes that take a P or Q word of their own: a P or Q beside them
// may not belong to the code being dropped.
bool takes_p_or_q(const Word& w, int code)
{
    if (w.letter == 'G')
        return code == 20 || code == 30 || code == 40 || code == 50 || code == 100 || code == 730 || code == 760 ||
               (code >= 820 && code <= 890);
    return code >= 620;  // M62 to M68 and the user's M100 to M199
}

// The value as the shortest text that reads back as the same number, in
// fixed notation, with at least `decimals` digits after the point.
std::string number_text(double value, int decimals)
{
    if (value == 0)
        value = 0;  // no "-0"
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    std::string text(digits, result.ptr);
    const std::size_t point = text.find('.');
    const int have = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    if (have < decimals) {
        if (point == std::string::npos)
            text += '.';
        text.append(static_cast<std::size_t>(decimals - have), '0');
    }
    return text;
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "1,012": thousands set apart, as the entries write counts that can be large.
std::string grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

}  // namespace

void FitCounts::add(const FitCounts& other)
{
    for (const auto& removed : other.dropped) {
        const auto it = std::find_if(dropped.begin(), dropped.end(),
                                     [&removed](const auto& d) { return d.first == removed.first; });
        if (it == dropped.end())
            dropped.push_back(removed);
        else
            it->second += removed.second;
    }
    values += other.values;
    assignments += other.assignments;
    program_ends += other.program_ends;
    for (const std::string& place : other.end_places) {
        if (end_places.size() < kept_places)
            end_places.push_back(place);
    }
    not_gcode += other.not_gcode;
    trailing_comments += other.trailing_comments;
    lone_feeds += other.lone_feeds;
    inch_lines += other.inch_lines;
}

std::vector<std::string> fit_entries(std::string_view profile_name, const FitCounts& c)
{
    const std::string head = "Fitted for " + std::string(profile_name) + ": ";
    std::vector<std::string> entries;
    for (const auto& [text, lines] : c.dropped)
        entries.push_back(head + "removed " + text + " from " + plural(lines, "line", "lines") + "\n");
    if (c.values)
        entries.push_back(head + "replaced " + plural(c.values, "parameter value", "parameter values") + "\n");
    if (c.assignments)
        entries.push_back(head + "made " + plural(c.assignments, "parameter assignment into a comment",
                                                  "parameter assignments into comments") + "\n");
    if (c.program_ends) {
        std::string places;
        for (const std::string& place : c.end_places)
            places += (places.empty() ? "" : ", ") + place;
        if (c.program_ends > c.end_places.size())
            places += ", ...";
        entries.push_back(head + "made " +
                          plural(c.program_ends, "program end before the last piece into a comment",
                                 "program ends before the last piece into comments") +
                          " (" + places + ")\n");
    }
    if (c.not_gcode)
        entries.push_back(head + "made " + plural(c.not_gcode, "line that isn't G-code into a comment",
                                                  "lines that aren't G-code into comments") + "\n");
    if (c.trailing_comments)
        entries.push_back(head + "put ( ) comments after code behind ; on " + plural(c.trailing_comments, "line", "lines") +
                          "\n");
    if (c.inch_lines)
        entries.push_back(head + "converted " + grouped(c.inch_lines) + (c.inch_lines == 1 ? " line" : " lines") +
                          " from inches to millimetres\n");
    if (c.lone_feeds)
        entries.push_back(head + "gave the motion code in force to " +
                          plural(c.lone_feeds, "line with only a feed rate", "lines with only a feed rate") + "\n");
    return entries;
}

// The fitting of one output: LineSplitter's handler, and what carries over
// from line to line and piece to piece.
class MachineFitter::Lines {
public:
    Lines(const gcode::MachineProfile& profile, std::string_view commentchar)
        : profile_(profile), commentchar_(commentchar), interpreter_(no_moves_, warnings_)
    {
        for (const Fit fit : profile.fits)
            fits_ |= 1u << static_cast<unsigned>(fit);
    }

    void copy(ByteSink& out, const char* data, std::size_t size, bool finish)
    {
        out_ = &out;
        splitter_.feed(data, size);
        if (finish)
            splitter_.finish();
        flush_run();
    }

    void start_piece(std::string_view slot, bool last_piece)
    {
        slot_ = slot;
        last_piece_ = last_piece;
        number_ = 0;
    }

    bool inch() const noexcept { return inch_ && !fits(Fit::inch_to_mm); }
    const FitCounts& counts() const noexcept { return counts_; }

    // LineSplitter's handler.
    void line(std::string_view text, std::string_view end)
    {
        ++number_;
        if (!fit(text)) {
            if (lexed_ && out_->takes_lexed()) {
                flush_run();
                out_->put_lexed(text, block_);
                return;
            }
            // Only a line that lies in the block fed, with its line end right
            // after it, can join a run; a line carried over is copied now.
            if (end == native_line_end && text.data() + text.size() == end.data()) {
                extend_run(text.data(), text.size() + end.size());
                return;
            }
            flush_run();
            out_->put(text);
        } else {
            flush_run();
            out_->put(fitted_);
        }
        if (!end.empty())
            out_->put(native_line_end);
    }

    // A line longer than the reader takes is copied through the comment rule only.
    void long_part(std::string_view part)
    {
        flush_run();
        if (!in_long_) {
            in_long_ = true;
            long_comment_line_ = !part.empty() && part.front() == '(';
        }
        if (long_comment_line_)
            put_commented(part);
        else
            out_->put(part);
    }
    void long_end(std::string_view end)
    {
        ++number_;
        in_long_ = false;
        if (!end.empty())
            out_->put(native_line_end);
    }

private:
    // Unchanged lines that lie together in the input go out as one piece.
    void extend_run(const char* data, std::size_t size)
    {
        if (run_size_ != 0 && run_ + run_size_ != data)
            flush_run();
        if (run_size_ == 0)
            run_ = data;
        run_size_ += size;
    }
    void flush_run()
    {
        if (run_size_ != 0)
            out_->put(run_, run_size_);
        run_size_ = 0;
    }

    // The comment rule: every "(" of a comment line gets the comment character.
    void put_commented(std::string_view text)
    {
        std::size_t from = 0;
        for (std::size_t paren = text.find('('); paren != std::string_view::npos; paren = text.find('(', paren + 1)) {
            out_->put(text.substr(from, paren - from));
            out_->put(commentchar_);
            from = paren;
        }
        out_->put(text.substr(from));
    }

    // Sets fitted_ and returns true when the line changes.
    bool fit(std::string_view text)
    {
        lexed_ = false;
        if (text.empty())
            return false;
        if (text.front() == '(') {
            if (commentchar_.empty())
                return false;
            fitted_.clear();
            for (const char c : text) {
                if (c == '(')
                    fitted_ += commentchar_;
                fitted_ += c;
            }
            return true;
        }
        gcode::lex_line(text, block_);
        lexed_ = true;
        const bool changed = fit_code(text);
        follow_modes();
        return changed;
    }

    bool fit_code(std::string_view text)
    {
        if (fits(Fit::not_gcode) && not_gcode()) {
            ++counts_.not_gcode;
            return make_comment(text);
        }
        edits_.clear();
        if (fits(Fit::inch_to_mm))
            units_.begin_line(block_);
        const bool changed = fit_line(text);
        if (fits(Fit::inch_to_mm))
            units_.end_line(block_);
        return changed;
    }

    bool fit_line(std::string_view text)
    {
        if (!last_piece_ && fits(Fit::program_ends) && end_program(text))
            return true;
        bool converted = fit_parameters();
        // Assignments take effect at the end of their line, after its values were read.
        if (!block_.assignments.empty())
            interpreter_.read_line(text, {});
        if (block_.words.empty() && !block_.assignments.empty() && block_.error.empty() &&
            fits(Fit::assignments)) {
            ++counts_.assignments;
            return make_comment(text);
        }
        fit_dropped_words(text);
        fit_trailing_comments();
        fit_lone_feed();
        if (fits(Fit::inch_to_mm) && block_.error.empty())
            converted = units_.fit(block_, edits_) || converted;
        if (converted)
            ++counts_.inch_lines;
        return apply_edits(text);
    }

    bool fits(Fit fit) const noexcept { return fits_ & (1u << static_cast<unsigned>(fit)); }

    // A line that doesn't even begin with a word: F-Engrave's batch mode
    // leaves messages such as "Characters not found in font file:(...)".
    bool not_gcode() const
    {
        return !block_.error.empty() && block_.words.empty() && block_.assignments.empty() && !block_.o_word &&
               !block_.origin.empty() && block_.error_at == block_.origin.front();
    }

    bool make_comment(std::string_view text)
    {
        fitted_.assign(commentchar_.empty() ? profile_.commentchar : commentchar_);
        fitted_ += text;
        return true;
    }

    // An M2 or M30 before the last piece would stop the machine there.
    bool end_program(std::string_view text)
    {
        const auto ends = [](const Word& w) {
            const int code = gcode::code_of_word(w.value);
            return w.letter == 'M' && !w.computed && (code == 20 || code == 300);
        };
        const auto it = std::find_if(block_.words.begin(), block_.words.end(), ends);
        if (it == block_.words.end())
            return false;
        ++counts_.program_ends;
        if (counts_.end_places.size() < kept_places)
            counts_.end_places.push_back(std::string(slot_) + " line " + std::to_string(number_));
        if (block_.words.size() == 1)
            return make_comment(text);
        remove(it->begin, it->end);
        apply_edits(text);
        return true;
    }

    // Returns whether a value was written in millimetres.
    bool fit_parameters()
    {
        if (!fits(Fit::parameter_values))
            return false;
        bool converted = false;
        for (const Word& w : block_.words) {
            if (!w.computed)
                continue;
            double value = 0;
            const std::string_view expression(block_.code.data() + w.value_begin, w.value_end - w.value_begin);
            if (!gcode::evaluate(expression, interpreter_.parameters(), value, error_))
                continue;  // the reader skips the line too; the check reports it
            std::string text = fits(Fit::inch_to_mm) ? units_.word_text(w, value) : std::string();
            converted = converted || !text.empty();
            if (text.empty())
                text = std::string(1, w.letter) + number_text(value, decimals_);
            edits_.push_back({w.begin, w.end, std::move(text)});
            ++counts_.values;
        }
        return converted;
    }

    void fit_dropped_words(std::string_view text)
    {
        if (!has_dropped_code())
            return;
        std::string removed;
        std::vector<const Word*> gone;
        for (const gcode::DroppedCode& d : profile_.dropped) {
            const auto dropped = std::find_if(block_.words.begin(), block_.words.end(), [&d](const Word& w) {
                return w.letter == d.letter && !w.computed && gcode::code_of_word(w.value) == d.code;
            });
            if (dropped == block_.words.end())
                continue;
            gone.push_back(&*dropped);
            for (const Word& w : block_.words) {
                if (d.parameters.find(w.letter) != std::string_view::npos)
                    gone.push_back(&w);
            }
        }
        if (gone.empty() || !parameters_are_theirs(gone))
            return;
        std::sort(gone.begin(), gone.end(), [](const Word* a, const Word* b) { return a->begin < b->begin; });
        for (const Word* w : gone) {
            removed += (removed.empty() ? "" : " ") + std::string(text.substr(w->begin, w->end - w->begin));
            remove(w->begin, w->end);
        }
        count_dropped(removed);
    }

    // Whether the line holds a code the firmware lacks: most lines don't, so
    // each code is worked out once here.
    bool has_dropped_code() const
    {
        for (const Word& w : block_.words) {
            if ((w.letter != 'G' && w.letter != 'M') || w.computed)
                continue;
            const int code = gcode::code_of_word(w.value);
            for (const gcode::DroppedCode& d : profile_.dropped)
                if (d.letter == w.letter && d.code == code)
                    return true;
        }
        return false;
    }

    // A P or Q word goes with the dropped code only when no other code on the line takes one.
    bool parameters_are_theirs(const std::vector<const Word*>& gone) const
    {
        return std::none_of(block_.words.begin(), block_.words.end(), [&gone](const Word& w) {
            const bool dropping = std::find(gone.begin(), gone.end(), &w) != gone.end();
            return !dropping && (w.letter == 'G' || w.letter == 'M') && takes_p_or_q(w, gcode::code_of_word(w.value));
        });
    }

    void count_dropped(const std::string& removed)
    {
        const auto it = std::find_if(counts_.dropped.begin(), counts_.dropped.end(),
                                     [&removed](const auto& d) { return d.first == removed; });
        if (it != counts_.dropped.end())
            ++it->second;
        else
            counts_.dropped.emplace_back(removed, 1);
    }

    // ( ) comments after all the code: behind the profile's ; they are comments to every firmware.
    void fit_trailing_comments()
    {
        if (!fits(Fit::trailing_comments) || block_.origin.empty() || !block_.error.empty())
            return;
        const auto paren = std::find_if(block_.comments.begin(), block_.comments.end(),
                                        [](const gcode::Comment& c) { return !c.semicolon; });
        if (paren == block_.comments.end() || paren->begin < block_.origin.back())
            return;
        edits_.push_back({paren->begin, paren->begin, std::string(profile_.commentchar)});
        ++counts_.trailing_comments;
    }

    // A line with only an F word sets the feed only where the firmware reads
    // value words on their own; the motion code in force keeps the path.
    void fit_lone_feed()
    {
        if (!fits(Fit::lone_feed) || block_.words.size() != 1 || block_.words.front().letter != 'F' ||
            !block_.assignments.empty() || block_.o_word || !block_.error.empty())
            return;
        if (motion_ != gcode::MotionMode::none && motion_ != gcode::MotionMode::line &&
            motion_ != gcode::MotionMode::rapid)
            return;
        const std::string code = motion_ == gcode::MotionMode::rapid ? "G0 " : "G1 ";
        edits_.push_back({block_.words.front().begin, block_.words.front().begin, code});
        ++counts_.lone_feeds;
    }

    // Removes [begin, end) with the blanks after it, or before it at the line's end.
    void remove(std::size_t begin, std::size_t end) { removals_.push_back({begin, end, {}}); }

    bool apply_edits(std::string_view text)
    {
        merge_removals(text);
        if (edits_.empty())
            return false;
        std::stable_sort(edits_.begin(), edits_.end(), [](const LineEdit& a, const LineEdit& b) {
            return a.begin < b.begin || (a.begin == b.begin && a.end == a.begin && b.end != b.begin);
        });
        fitted_.clear();
        std::size_t at = 0;
        for (const LineEdit& e : edits_) {
            fitted_.append(text.substr(at, e.begin - at));
            fitted_ += e.text;
            at = std::max(at, e.end);
        }
        fitted_.append(text.substr(at));
        edits_.clear();
        return true;
    }

    void merge_removals(std::string_view text)
    {
        std::sort(removals_.begin(), removals_.end(), [](const LineEdit& a, const LineEdit& b) { return a.begin < b.begin; });
        for (std::size_t i = 0; i < removals_.size(); ++i) {
            LineEdit r = removals_[i];
            while (i + 1 < removals_.size() && removals_[i + 1].begin <= r.end + count_blanks(text, r.end))
                r.end = removals_[++i].end;
            r.end += count_blanks(text, r.end);
            if (r.end == text.size())
                while (r.begin > 0 && is_blank(text[r.begin - 1]))
                    --r.begin;
            edits_.push_back(r);
        }
        removals_.clear();
    }

    static std::size_t count_blanks(std::string_view text, std::size_t at)
    {
        std::size_t n = 0;
        while (at + n < text.size() && is_blank(text[at + n]))
            ++n;
        return n;
    }

    // The modes the fitting needs later: units, motion, and how many decimals the file writes.
    void follow_modes()
    {
        if (!block_.error.empty())
            return;
        for (const Word& w : block_.words) {
            if (w.computed)
                continue;
            decimals_ = std::max<int>(decimals_, w.decimals);
            if (w.letter != 'G' && w.letter != 'M')
                continue;
            const int code = gcode::code_of_word(w.value);
            if (w.letter == 'M') {
                if (code == 20 || code == 300)
                    motion_ = gcode::MotionMode::line;  // as a program end resets it
            } else if (code == 200 || code == 210) {
                inch_ = code == 200;
            } else if (code == 0 || code == 10 || code == 20 || code == 30 || code == 800) {
                motion_ = code == 0    ? gcode::MotionMode::rapid
                          : code == 10 ? gcode::MotionMode::line
                          : code == 20 ? gcode::MotionMode::arc_cw
                          : code == 30 ? gcode::MotionMode::arc_ccw
                                       : gcode::MotionMode::none;
            }
        }
        for (const gcode::Assignment& a : block_.assignments) {
            double value = 0;
            std::int8_t decimals = -1;
            const std::string_view literal(block_.code.data() + a.value_begin, a.value_end - a.value_begin);
            if (gcode::parse_number(literal, value, decimals))
                decimals_ = std::max<int>(decimals_, decimals);
        }
    }

    const gcode::MachineProfile& profile_;
    unsigned fits_ = 0;  // the profile's kinds of fitting, one bit each
    std::string commentchar_;
    gcode::LineSplitter<Lines> splitter_{*this, gcode::max_line_length};
    NoMoves no_moves_;
    gcode::Warnings warnings_;
    gcode::Interpreter interpreter_;
    Block block_;
    bool lexed_ = false;  // block_ holds the line last fitted
    std::vector<LineEdit> edits_, removals_;
    std::string fitted_, error_;
    FitCounts counts_;
    InchToMm units_;
    ByteSink* out_ = nullptr;
    const char* run_ = nullptr;
    std::size_t run_size_ = 0;
    std::string_view slot_ = "MAIN";
    bool last_piece_ = true;
    std::uint64_t number_ = 0;
    bool in_long_ = false, long_comment_line_ = false;
    bool inch_ = false;
    gcode::MotionMode motion_ = gcode::MotionMode::none;
    int decimals_ = 0;
};

MachineFitter::MachineFitter(const gcode::MachineProfile& profile, std::string_view commentchar)
    : lines_(std::make_unique<Lines>(profile, commentchar))
{
}

MachineFitter::~MachineFitter() = default;

void MachineFitter::copy(OutputFile& out, InputFile& in, std::string_view slot, bool last_piece)
{
    FileSink sink(out);
    lines_->start_piece(slot, last_piece);
    const auto buffer = std::make_unique<char[]>(io_block_size);
    while (const std::size_t got = in.read(buffer.get(), io_block_size))
        lines_->copy(sink, buffer.get(), got, false);
    lines_->copy(sink, nullptr, 0, true);
}

void MachineFitter::start_piece(std::string_view slot, bool last_piece)
{
    lines_->start_piece(slot, last_piece);
}

void MachineFitter::fit(const char* data, std::size_t size, bool finish, gcode::RewrittenText& out)
{
    ReaderSink sink(out);
    lines_->copy(sink, data, size, finish);
}

std::string MachineFitter::fit_text(std::string_view text, std::string_view slot, bool last_piece,
                                    std::size_t block_size)
{
    StringSink sink;
    lines_->start_piece(slot, last_piece);
    block_size = std::max<std::size_t>(block_size, 1);
    for (std::size_t at = 0; at < text.size(); at += block_size)
        lines_->copy(sink, text.data() + at, std::min(block_size, text.size() - at), false);
    lines_->copy(sink, nullptr, 0, true);
    return std::move(sink.text);
}

bool MachineFitter::inch() const noexcept { return lines_->inch(); }

const FitCounts& MachineFitter::counts() const noexcept { return lines_->counts(); }

}  // namespace ketrun
