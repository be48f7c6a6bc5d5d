/*
 * Gathers the changes asked of one line and writes them in a single pass. Edits and removals are
 * only noted at first, with positions in the line as read, so no change shifts the place of
 * another. When they are applied, a commented line goes out whole behind `comment_`, without its
 * edits, removals and lines before it. Otherwise the removals become edits too, and all are sorted
 * and spliced into the text.
 */
#include "processing/fitted_line.h"

#include "files/line_end.h"

#include <algorithm>

namespace ketrun {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t count_blanks(std::string_view text, std::size_t at)
{
    std::size_t n = 0;
    while (at + n < text.size() && is_blank(text[at + n]))
        ++n;
    return n;
}

}  // namespace

void FittedLine::replace(std::size_t begin, std::size_t end, std::string text)
{
    edits_.push_back({begin, end, std::move(text)});
}

bool FittedLine::make_comment()
{
    commented_ = true;
    return true;
}

bool FittedLine::claimed(std::size_t begin, std::size_t end) const noexcept
{
    if (edits_.empty() && removals_.empty())
        return false;
    // Half-open ranges: two that only touch don't overlap, and an insertion at 5 claims nothing of
    // [5, 8).
    const auto overlaps = [&](const LineEdit& e) { return e.begin < end && begin < e.end; };
    return std::any_of(edits_.begin(), edits_.end(), overlaps) ||
           std::any_of(removals_.begin(), removals_.end(), overlaps);
}

bool FittedLine::apply_changes(std::string& out)
{
    if (commented_) {
        out.assign(comment_);
        out += text_;
        for (const std::string& line : after_lines_) {  // the lines that replace it
            out += native_line_end;
            out += line;
        }
        return true;
    }
    out.clear();
    for (const std::string& line : before_lines_) {
        out += line;
        out += native_line_end;
    }
    apply_edits(out);
    for (const std::string& line : after_lines_) {
        out += native_line_end;
        out += line;
    }
    return true;
}

// The line with its edits, appended to `out`.
void FittedLine::apply_edits(std::string& out)
{
    merge_removals();
    if (edits_.empty()) {
        out.append(text_);
        return;
    }
    // Insertions go before a replacement that begins at the same place.
    std::stable_sort(edits_.begin(), edits_.end(), [](const LineEdit& a, const LineEdit& b) {
        return a.begin < b.begin || (a.begin == b.begin && a.end == a.begin && b.end != b.begin);
    });
    std::size_t at = 0;
    for (const LineEdit& e : edits_) {
        // An edit that begins before `at` lies in text already passed: copying for it would wrap
        // the length below zero, but its own text is still written.
        if (e.begin >= at)
            out.append(text_.substr(at, e.begin - at));
        out += e.text;
        at = std::max(at, e.end);
    }
    out.append(text_.substr(at));
}

// Removals side by side become one, and each takes its blanks with it.
void FittedLine::merge_removals()
{
    std::sort(removals_.begin(), removals_.end(), [](const LineEdit& a, const LineEdit& b) { return a.begin < b.begin; });
    for (std::size_t i = 0; i < removals_.size(); ++i) {
        LineEdit r = removals_[i];
        // Blanks alone don't keep removals apart: in "G1 M3 M5", [3, 5) and [6, 8) become [3, 8),
        // and as that ends the line, the blank before it goes too, leaving "G1".
        while (i + 1 < removals_.size() && removals_[i + 1].begin <= r.end + count_blanks(text_, r.end))
            r.end = removals_[++i].end;
        r.end += count_blanks(text_, r.end);
        if (r.end == text_.size())
            while (r.begin > 0 && is_blank(text_[r.begin - 1]))
                --r.begin;
        edits_.push_back(r);
    }
    removals_.clear();
}

}  // namespace ketrun
