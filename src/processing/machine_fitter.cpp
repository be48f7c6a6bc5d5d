#include "processing/machine_fitter.h"

#include "gcode/machine_rules.h"
#include "processing/fitted_copy.h"
#include "processing/inch_to_mm.h"
#include "processing/line_rewrite.h"

#include <algorithm>
#include <vector>

namespace ketrun {

using gcode::Fit;

// The chain: the profile's rewrites in its order, run on each line, and
// what the fitting carries from line to line and piece to piece.
class MachineFitter::Chain : public LineFitting {
public:
    Chain(const gcode::MachineProfile& profile, std::string_view commentchar)
        : commentchar_(commentchar), line_(std::string(commentchar.empty() ? profile.commentchar : commentchar)),
          converts_units_(profile.fits_by(Fit::inch_to_mm))
    {
        // The units are read by the parameter values too, so they are made first.
        std::unique_ptr<InchToMm> units = converts_units_ ? std::make_unique<InchToMm>(counts_) : nullptr;
        InchToMm* const unit_reader = units.get();
        for (const Fit fit : profile.fits) {
            switch (fit) {
            case Fit::not_gcode: add(fit_not_gcode(counts_)); break;
            case Fit::program_ends: add(fit_program_ends(counts_)); break;
            case Fit::parameter_values: add(fit_parameter_values(counts_, unit_reader)); break;
            case Fit::assignments: add(fit_assignments(counts_)); break;
            case Fit::drop_words: add(fit_dropped_words(profile, counts_)); break;
            case Fit::trailing_comments: add(fit_trailing_comments(profile, counts_)); break;
            case Fit::lone_feed: add(fit_lone_feed(counts_)); break;
            case Fit::inch_to_mm: add(std::move(units)); break;
            case Fit::realtime_bytes: add(fit_realtime_bytes(profile, counts_)); break;
            }
        }
    }

    void start_piece(std::string_view slot, bool last_piece)
    {
        slot_ = slot;
        last_piece_ = last_piece;
        number_ = 0;
    }

    bool inch() const noexcept { return inch_ && !converts_units_; }
    const FitCounts& counts() const noexcept { return counts_; }

    bool fit_line(std::string_view text) override
    {
        ++number_;
        lexed_ = false;
        if (text.empty())
            return false;
        if (text.front() == '(') {
            const bool changed = !commentchar_.empty();
            if (changed)
                fitted_ = commented(text);
            return write(text, changed);
        }
        gcode::lex_line(text, block_);
        lexed_ = true;
        line_.start(text, block_, slot_, number_, last_piece_);
        for (LineRewrite* r : beginners_)
            r->begin(block_);
        for (LineRewrite* r : fitters_) {
            if (r->fit(line_))
                break;
        }
        const bool changed = line_.apply(fitted_);
        for (LineRewrite* r : followers_)
            r->follow(block_);
        follow_units();
        const bool comment = line_.commented() || !block_.comments.empty() || !block_.error.empty();
        return comment ? write(text, changed) : changed;
    }

    const std::string& fitted() const override { return fitted_; }
    gcode::Block* lexed() override { return lexed_ ? &block_ : nullptr; }

    // A line longer than the reader takes: the comment rule only, and the
    // rewrites of what is written where it is a comment line.
    std::string_view long_part(std::string_view part, bool first) override
    {
        if (first)
            long_comment_line_ = !part.empty() && part.front() == '(';
        if (!long_comment_line_)
            return part;
        for (LineRewrite* r : writers_) {
            if (r->write_part(part, written_))
                part = written_;
        }
        fitted_ = commented(part);
        return fitted_;
    }
    void long_end() override { ++number_; }

private:
    void add(std::unique_ptr<LineRewrite> rewrite)
    {
        if (!rewrite)
            return;
        const unsigned hooks = rewrite->hooks();
        const auto hook = [&](unsigned which, std::vector<LineRewrite*>& list) {
            if (hooks & which)
                list.push_back(rewrite.get());
        };
        hook(LineRewrite::begins, beginners_);
        hook(LineRewrite::fits, fitters_);
        hook(LineRewrite::follows, followers_);
        hook(LineRewrite::writes, writers_);
        chain_.push_back(std::move(rewrite));
    }

    // The rewrites of a line as it will be written, where it holds a comment.
    bool write(std::string_view text, bool changed)
    {
        for (LineRewrite* r : writers_) {
            if (!changed) {
                changed = r->write(text, fitted_);
                continue;
            }
            written_.swap(fitted_);
            if (!r->write(written_, fitted_))
                written_.swap(fitted_);
        }
        return changed;
    }

    // The comment rule: every "(" of a comment line gets the comment character.
    std::string commented(std::string_view text) const
    {
        std::string out;
        out.reserve(text.size() + commentchar_.size());
        for (const char c : text) {
            if (c == '(')
                out += commentchar_;
            out += c;
        }
        return out;
    }

    // The units in force after the copy so far: G20 or G21 read last.
    void follow_units()
    {
        if (!block_.error.empty())
            return;
        for (const gcode::Word& w : block_.words) {
            if (w.letter == 'G' && !w.computed) {
                const int code = gcode::code_of_word(w.value);
                if (code == 200 || code == 210)
                    inch_ = code == 200;
            }
        }
    }

    std::string commentchar_;
    FittedLine line_;
    bool converts_units_;
    FitCounts counts_;
    std::vector<std::unique_ptr<LineRewrite>> chain_;
    std::vector<LineRewrite*> beginners_, fitters_, followers_, writers_;
    gcode::Block block_;
    bool lexed_ = false;  // block_ holds the line last fitted
    std::string fitted_, written_;
    std::string_view slot_ = "MAIN";
    bool last_piece_ = true;
    std::uint64_t number_ = 0;
    bool long_comment_line_ = false;
    bool inch_ = false;
};

MachineFitter::MachineFitter(const gcode::MachineProfile& profile, std::string_view commentchar)
    : chain_(std::make_unique<Chain>(profile, commentchar)), copy_(std::make_unique<FittedCopy>(*chain_))
{
}

MachineFitter::~MachineFitter() = default;

void MachineFitter::copy(OutputFile& out, InputFile& in, std::string_view slot, bool last_piece)
{
    FileOutput sink(out);
    chain_->start_piece(slot, last_piece);
    const auto buffer = std::make_unique<char[]>(io_block_size);
    while (const std::size_t got = in.read(buffer.get(), io_block_size))
        copy_->copy(sink, buffer.get(), got, false);
    copy_->copy(sink, nullptr, 0, true);
}

void MachineFitter::start_piece(std::string_view slot, bool last_piece) { chain_->start_piece(slot, last_piece); }

void MachineFitter::fit(const char* data, std::size_t size, bool finish, gcode::RewrittenText& out)
{
    ReaderOutput sink(out);
    copy_->copy(sink, data, size, finish);
}

std::string MachineFitter::fit_text(std::string_view text, std::string_view slot, bool last_piece,
                                    std::size_t block_size)
{
    StringOutput sink;
    chain_->start_piece(slot, last_piece);
    block_size = std::max<std::size_t>(block_size, 1);
    for (std::size_t at = 0; at < text.size(); at += block_size)
        copy_->copy(sink, text.data() + at, std::min(block_size, text.size() - at), false);
    copy_->copy(sink, nullptr, 0, true);
    return std::move(sink.text);
}

bool MachineFitter::inch() const noexcept { return chain_->inch(); }

const FitCounts& MachineFitter::counts() const noexcept { return chain_->counts(); }

}  // namespace ketrun
