/*
 * Bytes from a file, a reader or a string go in blocks to one FittedCopy, which works on the
 * Chain's lines. For each line the Chain lexes the text, lets the interpreter read it where moves
 * are needed, has the rewrites ask for their changes, applies them, splits the result and then
 * records the modes the line leaves. One Chain serves all pieces of an output, so start_piece()
 * must come before a piece's bytes, and the pieces must come in output order. A call with `finish`
 * ends each piece.
 */
#include "processing/machine_fitter.h"

#include "gcode/interpreter.h"
#include "gcode/marlin_planner.h"
#include "gcode/machine_rules.h"
#include "processing/fitted_copy.h"
#include "processing/inch_to_mm.h"
#include "processing/line_rewrite.h"
#include "processing/split_commands.h"

#include <algorithm>
#include <vector>

namespace ketrun {

using gcode::Fit;

// The chain: the profile's rewrites in its order, run on each line, and
// what the fitting carries from line to line and piece to piece.
class MachineFitter::Chain {
public:
    // An empty `commentchar` stays empty for the comment rule, so lines starting with "(" keep
    // their text, while `line_` takes the profile's character instead.
    Chain(const gcode::MachineProfile& profile, std::string_view commentchar, double rapid_rate)
        : commentchar_(commentchar), line_(std::string(commentchar.empty() ? profile.commentchar : commentchar)),
          converts_units_(profile.fits_by(Fit::inch_to_mm)), splits_(profile.fits_by(Fit::one_command))
    {
        // split_line() reads `reader_->before` without a null check, so splitting needs the reader
        // even when no rewrite reads moves.
        if (splits_)
            reader_ = std::make_unique<MoveReader>();  // the motion in force before each line
        counts_.rapid_rate = rapid_rate;
        // The units are read by the parameter values too, so they are made first.
        std::unique_ptr<InchToMm> units = converts_units_ ? std::make_unique<InchToMm>(counts_) : nullptr;
        // The plain pointer is taken before `units` is moved into the chain. The move hands over
        // ownership but leaves the object where it is, so the parameter rewrite may stand before
        // or after the unit rewrite in the profile. It is null when the profile doesn't convert
        // units.
        InchToMm* const unit_reader = units.get();
        bool arcs_added = false;
        for (const Fit fit : profile.fits) {
            switch (fit) {
            case Fit::not_gcode: add(fit_not_gcode(counts_, profile.firmware_pauses())); break;
            case Fit::program_ends: add(fit_program_ends(counts_, profile.foreign_ends)); break;
            case Fit::parameter_values: add(fit_parameter_values(counts_, unit_reader, modes_)); break;
            case Fit::assignments: add(fit_assignments(counts_)); break;
            case Fit::drop_words: add(fit_dropped_words(profile, counts_)); break;
            case Fit::trailing_comments: add(fit_trailing_comments(profile, counts_)); break;
            case Fit::lone_feed: add(fit_lone_feed(counts_)); break;
            case Fit::inch_to_mm: add(std::move(units)); break;
            case Fit::realtime_bytes: add(fit_realtime_bytes(profile, counts_)); break;
            case Fit::rapid_feed: add(fit_rapid_feed(counts_, rapid_rate)); break;
            case Fit::canned_cycles: add(fit_canned_cycles(counts_, profile, rapid_rate)); break;
            case Fit::one_command: break;  // after the rewrites: split_line()
            case Fit::radius_arcs:
            case Fit::relative_arcs:
                if (!arcs_added) {  // one rewrite for both
                    add(fit_arcs(counts_, profile.fits_by(Fit::radius_arcs), profile.fits_by(Fit::relative_arcs)));
                    arcs_added = true;
                }
                break;
            }
        }
    }

    // Only the line number starts again with a piece; modes, counts and the interpreter's state go
    // on. `slot_` is a view, so the caller's text must live as long as the piece is being fitted.
    void start_piece(std::string_view slot, bool last_piece)
    {
        slot_ = slot;
        last_piece_ = last_piece;
        number_ = 0;
        ++piece_;
        for (const auto& rewrite : chain_)
            rewrite->new_piece();
    }

    // `modes_` follows the lines as read, so a G20 sets it even where the output holds G21; with
    // conversion on, the answer is therefore always false.
    bool inch() const noexcept { return modes_.inch && !converts_units_; }
    const FitCounts& counts() const noexcept { return counts_; }

    // Returns true when `fitted()` holds the text to write, and false when the line stands as it
    // came; after false, `fitted()` may hold anything.
    bool fit_line(std::string_view text)
    {
        ++number_;
        lexed_ = false;
        if (text.empty())
            return false;
        // A line starting with "(" isn't lexed and reaches only the writers. With ";" as the
        // comment character, "(a (b))" becomes ";(a ;(b))".
        if (text.front() == '(') {
            const bool changed = !commentchar_.empty();
            if (changed)
                fitted_ = commented(text);
            return write(text, changed);
        }
        gcode::lex_line(text, block_);
        lexed_ = true;
        line_.start(text, block_, slot_, number_, last_piece_);
        // The reading comes before any fit(), since the rewrites ask `line_` for the moves and
        // splitting needs the motion from before the line.
        if (reader_)
            read_moves();
        // Every begin() runs before the first fit(), so a rewrite early in the chain that asks the
        // unit rewrite for a length already gets the modes of this line, such as its own G20.
        for (LineRewrite* r : beginners_)
            r->begin(block_);
        const unsigned holds = what_it_holds();
        for (const Fitter& f : fitters_) {
            if ((f.needs & holds) && f.rewrite->fit(line_))
                break;
        }
        // The interpreter has already read the line. Its state is put back when the line becomes a
        // comment with nothing in its place, or a mode set there would wrongly hold for later
        // lines.
        if (reader_ && line_.commented() && !line_.replaced())
            reader_->interpreter.restore_state(reader_->before);  // the machine won't read it
        bool changed = line_.apply(fitted_);
        // split_line() stands first in the "or": the other way round, a line already changed would
        // never be split.
        if (splits_ && (holds & holds_codes) && !line_.commented())
            changed = split_line(text, changed) || changed;
        // These get the block as read, also when a rewrite settled the line and ended the loop
        // above.
        for (LineRewrite* r : followers_)
            r->follow(block_);
        follow_modes();
        const bool comment = line_.commented() || (holds & (holds_comment | holds_error));
        return comment ? write(text, changed) : changed;
    }

    const std::string& fitted() const { return fitted_; }
    // The block describes the line as read, not as fitted, and the next line overwrites it. Null
    // after an empty line or one starting with "(".
    gcode::Block* lexed() { return lexed_ ? &block_ : nullptr; }

    // A line longer than the reader takes: the comment rule only, and the
    // rewrites of what is written where it is a comment line.
    std::string_view long_part(std::string_view part, bool first)
    {
        // Only the first part can show whether the line is a comment; the answer is kept for the
        // parts that follow.
        if (first)
            long_comment_line_ = !part.empty() && part.front() == '(';
        if (!long_comment_line_)
            return part;
        for (LineRewrite* r : writers_) {
            if (r->write_part(part, written_))
                part = written_;
        }
        // The view returned points into `fitted_` and holds until the next line or part is fitted.
        fitted_ = commented(part);
        return fitted_;
    }
    // Counts a long line once, however many parts it came in, so that the numbers of later lines
    // stay right.
    void long_end() { ++number_; }

private:
    // The interpreter that reads the lines as they come in, for the rewrites
    // that write out what a line does: it records the line's moves.
    struct MoveReader : gcode::MoveSink {
        using Event = FittedLine::Event;
        std::vector<gcode::Move> moves;
        // Each event keeps the number of moves recorded before it, which gives its place among
        // them: a dwell after two moves has 2.
        std::vector<Event> events;
        gcode::Warnings warnings;  // the reader of the fitted job reports them
        // Holds references to this object and to `warnings`, so the reader must not be copied or
        // moved; it lives behind a unique_ptr.
        gcode::Interpreter interpreter{*this, warnings};
        gcode::ModalState before;
        void move(const gcode::Move& m) override { moves.push_back(m); }
        void dwell(double seconds, gcode::Source) override
        {
            events.push_back({Event::Kind::dwell, moves.size(), seconds});
        }
        void spindle(gcode::Spindle turning, double, gcode::Source) override
        {
            events.push_back({Event::Kind::spindle, moves.size(), 0, turning});
        }
        void pause(gcode::Source) override { events.push_back({Event::Kind::pause, moves.size()}); }
    };

    void read_moves()
    {
        MoveReader& r = *reader_;
        r.moves.clear();
        r.events.clear();
        // Kept as a copy, because reading the line changes the interpreter's state.
        r.before = r.interpreter.state();
        r.interpreter.read_borrowed(line_.text(), block_, {piece_, static_cast<std::uint32_t>(number_)});
        const gcode::ModalState& after = r.interpreter.state();
        // The inch flag tells the units to write in. It comes from the state after the line, as a
        // G20 counts for the values beside it, and is false where inches are converted.
        line_.set_reading(
            {&r.before, &after, r.moves, after.units == gcode::Units::inch && !converts_units_, r.events});
    }

    // The line as the rewrites left it, one command a line; true when it had more than one.
    bool split_line(std::string_view text, bool changed)
    {
        std::string_view current = text;
        const gcode::Block* block = &block_;
        // After a change `block_` no longer matches the text, so the new text is lexed again. It
        // is copied to `unsplit_` first, since `fitted_` is rebuilt below.
        if (changed) {
            unsplit_ = fitted_;
            gcode::lex_line(unsplit_, split_block_);
            current = unsplit_;
            block = &split_block_;
        }
        // Nothing has touched `fitted_` yet, so on false an earlier change is still there to be
        // written.
        if (!split_commands(current, *block, reader_->before.motion, split_lines_))
            return false;
        fitted_.clear();
        for (const std::string& l : split_lines_) {
            if (!fitted_.empty())
                fitted_ += native_line_end;
            fitted_ += l;
        }
        // A line split in three counts as one split line and two added ones.
        ++counts_.split_lines;
        counts_.added_lines += split_lines_.size() - 1;
        return true;
    }

    void add(std::unique_ptr<LineRewrite> rewrite)
    {
        // A null rewrite adds nothing, such as `units` once it has been moved from.
        if (!rewrite)
            return;
        if (rewrite->reads_moves() && !reader_)
            reader_ = std::make_unique<MoveReader>();
        // The hooks and needs are asked for once, here, so a rewrite's answers must not change
        // later. The lists keep plain pointers, which must be taken before the move into `chain_`.
        const unsigned hooks = rewrite->hooks();
        const auto hook = [&](unsigned which, std::vector<LineRewrite*>& list) {
            if (hooks & which)
                list.push_back(rewrite.get());
        };
        hook(LineRewrite::begins, beginners_);
        if (hooks & LineRewrite::fits)
            fitters_.push_back({rewrite.get(), rewrite->needs()});
        hook(LineRewrite::follows, followers_);
        hook(LineRewrite::writes, writers_);
        chain_.push_back(std::move(rewrite));
    }

    // What the line just lexed holds (LineHolds).
    unsigned what_it_holds() const
    {
        const auto when = [](bool condition, LineHolds what) { return condition ? unsigned{what} : 0u; };
        // `every_line` is always set, so a rewrite that doesn't override needs() sees each lexed
        // line. "M5" in a piece before the last also sets `before_last_piece`, `holds_one_word`
        // and `holds_codes`.
        unsigned holds = every_line | when(!last_piece_, before_last_piece) | when(!block_.error.empty(), holds_error) |
                         when(!block_.assignments.empty(), holds_values) |
                         when(!block_.comments.empty(), holds_comment) | when(block_.words.size() == 1, holds_one_word);
        for (const gcode::Word& w : block_.words) {
            // Compared exactly, so G2.1 counts as a code and not as a move.
            const bool move = w.letter == 'G' && (w.value == 0 || w.value == 1 || w.value == 2 || w.value == 3);
            holds |= when(w.computed, holds_values) | when((w.letter == 'G' || w.letter == 'M') && !move, holds_codes);
        }
        return holds;
    }

    // The rewrites of a line as it will be written, where it holds a comment.
    bool write(std::string_view text, bool changed)
    {
        // Until something changes, the writers read `text`; from then on the current line is in
        // `fitted_` and `text` is out of date.
        for (LineRewrite* r : writers_) {
            if (!changed) {
                changed = r->write(text, fitted_);
                continue;
            }
            // A writer must not write into the line it reads, so the two buffers trade places, and
            // trade back when it declines.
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

    // The modes in force after the copy so far: G20 or G21 read last, and the
    // most decimals of a number (of words and of assignments' values).
    void follow_modes()
    {
        // Runs after the fitting, so a rewrite that reads `modes_` in fit() sees what the earlier
        // lines left. A line with an error changes nothing.
        if (!block_.error.empty())
            return;
        int decimals = modes_.decimals;
        for (const gcode::Word& w : block_.words) {
            if (w.computed)
                continue;
            decimals = std::max<int>(decimals, w.decimals);
            if (w.letter == 'G') {
                const int code = gcode::code_of_word(w.value);
                if (code == 200 || code == 210)
                    modes_.inch = code == 200;
            }
        }
        for (const gcode::Assignment& a : block_.assignments) {
            double value = 0;
            std::int8_t literal_decimals = -1;
            // The offsets count from the start of `block_.code`. An expression isn't a plain
            // number, so parse_number() fails and the decimals stay as they were.
            const std::string_view literal(block_.code.data() + a.value_begin, a.value_end - a.value_begin);
            if (gcode::parse_number(literal, value, literal_decimals))
                decimals = std::max<int>(decimals, literal_decimals);
        }
        modes_.decimals = decimals;
    }

    std::string commentchar_;
    FittedLine line_;
    bool converts_units_;
    // The rewrites keep references to this and to `modes_`, so a Chain must stay at one address.
    FitCounts counts_;
    std::vector<std::unique_ptr<LineRewrite>> chain_;
    struct Fitter {
        LineRewrite* rewrite;
        unsigned needs;
    };
    // Not owned: these point to rewrites in `chain_`, in chain order.
    std::vector<LineRewrite*> beginners_, followers_, writers_;
    std::vector<Fitter> fitters_;
    gcode::Block block_;
    bool lexed_ = false;  // block_ holds the line last fitted
    std::string fitted_, written_;
    std::string_view slot_ = "MAIN";
    bool last_piece_ = true;
    std::uint64_t number_ = 0;
    std::uint32_t piece_ = 0;  // pieces started, for the interpreter
    bool long_comment_line_ = false;
    FileModes modes_;
    std::unique_ptr<MoveReader> reader_;  // when a rewrite reads moves
    bool splits_;                          // one command a line
    std::string unsplit_;
    gcode::Block split_block_;
    std::vector<std::string> split_lines_;
};

struct MachineFitter::Copy : FittedCopy<Chain> {
    using FittedCopy<Chain>::FittedCopy;
};

// Klipper's limit is in mm/s, so 300 gives 18000 mm/min. A profile whose body lacks the matching
// settings gets the default.
double rapid_feed(const gcode::MachineProfile& profile, const gcode::MachineBody& body)
{
    if (profile.planner == gcode::Planner::klipper && body.klipper)
        return body.klipper->max_velocity * 60;
    if (profile.planner == gcode::Planner::marlin && body.marlin)
        return gcode::marlin_rapid_feed(*body.marlin);
    return default_rapid_feed;
}

// `copy_` refers to the Chain, so `chain_` must stay declared before it in the class: it is then
// made first and destroyed last.
MachineFitter::MachineFitter(const gcode::MachineProfile& profile, std::string_view commentchar, double rapid_rate)
    : chain_(std::make_unique<Chain>(profile, commentchar, rapid_rate)), copy_(std::make_unique<Copy>(*chain_))
{
}

// Defined here because the unique_ptrs need the complete Chain and Copy to delete them.
MachineFitter::~MachineFitter() = default;

void MachineFitter::copy(OutputFile& out, InputFile& in, std::string_view slot, bool last_piece)
{
    FileOutput sink(out);
    chain_->start_piece(slot, last_piece);
    const auto buffer = std::make_unique<char[]>(io_block_size);
    while (const std::size_t got = in.read(buffer.get(), io_block_size))
        copy_->copy(sink, buffer.get(), got, false);
    // An empty file gets this closing call too; it tells the copy that no more bytes of the piece
    // will come.
    copy_->copy(sink, nullptr, 0, true);
}

void MachineFitter::start_piece(std::string_view slot, bool last_piece) { chain_->start_piece(slot, last_piece); }

// Doesn't start a piece itself: the caller does so once, before the first bytes.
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
    // A block size of 0 would never advance the loop. With 10 bytes and blocks of 4, the calls get
    // 4, 4 and 2 bytes, then the closing one.
    block_size = std::max<std::size_t>(block_size, 1);
    for (std::size_t at = 0; at < text.size(); at += block_size)
        copy_->copy(sink, text.data() + at, std::min(block_size, text.size() - at), false);
    copy_->copy(sink, nullptr, 0, true);
    // A member of a local isn't moved on return by itself, so without std::move the text would be
    // copied.
    return std::move(sink.text);
}

bool MachineFitter::inch() const noexcept { return chain_->inch(); }

// Totals over all pieces so far. The reference is to the live counts, which go on changing as more
// is fitted.
const FitCounts& MachineFitter::counts() const noexcept { return chain_->counts(); }

}  // namespace ketrun
