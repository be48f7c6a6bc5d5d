// One line of code on its way through the fitting: the line as read, its
// lexed block, and the changes the rewrites ask for, applied together once
// every rewrite has looked at it.
#pragma once

#include "gcode/interpreter.h"
#include "gcode/lexer.h"
#include "processing/line_edit.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ketrun {

class FittedLine {
public:
    // `comment` begins the comment lines the fitting makes.
    explicit FittedLine(std::string comment) : comment_(std::move(comment)) {}

    // Starts the line `text`, lexed into `block`, line `number` of `slot`.
    void start(std::string_view text, const gcode::Block& block, std::string_view slot, std::uint64_t number,
               bool last_piece)
    {
        text_ = text;
        block_ = &block;
        slot_ = slot;
        number_ = number;
        last_piece_ = last_piece;
        commented_ = false;
        replaced_ = false;
        converted_units = false;
        edits_.clear();
        removals_.clear();
        before_lines_.clear();
        after_lines_.clear();
    }

    // What the line does, as the machine reads the original: the modal state
    // before and after it and its moves (millimetres). Set by the chain
    // for rewrites that read moves.
    // What else the line does besides moving, each after the moves before it.
    struct Event {
        enum class Kind : std::uint8_t { dwell, spindle, pause } kind;
        std::size_t after_moves;  // the count of the line's moves before it
        double seconds = 0;       // a dwell's
        gcode::Spindle spindle = gcode::Spindle::off;
    };
    struct Reading {
        const gcode::ModalState* before = nullptr;
        const gcode::ModalState* after = nullptr;
        std::span<const gcode::Move> moves;
        bool writes_inch = false;  // the line's lengths are written in inches
        std::span<const Event> events;
    };
    void set_reading(const Reading& reading) { reading_ = reading; }
    const Reading& reading() const noexcept { return reading_; }

    std::string_view text() const noexcept { return text_; }
    const gcode::Block& block() const noexcept { return *block_; }
    std::string_view slot() const noexcept { return slot_; }
    std::uint64_t number() const noexcept { return number_; }
    // No piece after this one but tool-change blocks.
    bool last_piece() const noexcept { return last_piece_; }

    // [begin, end) of the line becomes `text`; begin == end inserts it.
    void replace(std::size_t begin, std::size_t end, std::string text);
    // Removes [begin, end) with the blanks after it, or before it at the line's end.
    void remove(std::size_t begin, std::size_t end) { removals_.push_back({begin, end, {}}); }
    // Whether a rewrite before has asked to change [begin, end): a later one
    // leaves it alone.
    bool claimed(std::size_t begin, std::size_t end) const noexcept;
    // Whole lines written before and after this one.
    void add_line_before(std::string text) { before_lines_.push_back(std::move(text)); }
    void add_line_after(std::string text) { after_lines_.push_back(std::move(text)); }
    // The whole line goes behind the comment character; returns true, as the
    // line is then settled.
    bool make_comment();
    // Whether the whole line was made a comment.
    bool commented() const noexcept { return commented_; }
    // The line becomes a comment and `lines` are written after it in its
    // place: they do what it did, and the machine reads them instead; returns
    // true, as the line is then settled.
    bool replace_with(std::vector<std::string> lines)
    {
        commented_ = replaced_ = true;
        after_lines_ = std::move(lines);
        return true;
    }
    bool replaced() const noexcept { return replaced_; }

    // A rewrite wrote a value of the line in millimetres (in an inch job).
    bool converted_units = false;

    // The line as the rewrites leave it; false when they changed nothing
    // (most lines: that is found here, without a call).
    bool apply(std::string& out)
    {
        if (!commented_ && edits_.empty() && removals_.empty() && before_lines_.empty() && after_lines_.empty())
            return false;
        return apply_changes(out);
    }

private:
    bool apply_changes(std::string& out);
    void apply_edits(std::string& out);
    void merge_removals();

    std::string comment_;
    std::string_view text_, slot_;
    const gcode::Block* block_ = nullptr;
    std::uint64_t number_ = 0;
    bool last_piece_ = true;
    bool commented_ = false;
    bool replaced_ = false;
    std::vector<LineEdit> edits_, removals_;
    std::vector<std::string> before_lines_, after_lines_;
    Reading reading_;
};

}  // namespace ketrun
