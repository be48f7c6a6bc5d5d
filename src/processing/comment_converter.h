// The comment rule and the line-end rule, applied to a stream of blocks.
//
// The comment rule: a line whose first byte is "(" has every "(" in it
// preceded by the comment character; every other line is copied unchanged.
// Line ends: CR LF, a lone CR and LF each end a line and are written as the
// native line end.
//
// Only "(" and CR (and LF where the native line end is CR LF) can change the
// output, so the converter searches for those with memchr and passes every
// run in between to the sink as one piece. Between blocks it keeps three
// flags, never a line, so memory stays constant whatever the line length.
#pragma once

#include "files/line_end.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ketrun {

namespace detail {

#if defined(__SSE2__)
// For the short distances between line ends an inline search beats a call
// to memchr; long distances are left to memchr.
inline const char* find_byte_near(const char* begin, const char* end, char c)
{
    const __m128i wanted = _mm_set1_epi8(c);
    for (int round = 0; round < 4 && end - begin >= 16; ++round, begin += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)))
            return begin + __builtin_ctz(static_cast<unsigned>(mask));
    }
    const void* hit = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
    return hit ? static_cast<const char*>(hit) : end;
}
#endif

inline const char* find_byte(const char* begin, const char* end, char c)
{
    const void* hit = std::memchr(begin, c, static_cast<std::size_t>(end - begin));
    return hit ? static_cast<const char*>(hit) : end;
}

inline const char* find_line_end(const char* begin, const char* end, char c)
{
#if defined(__SSE2__)
    return find_byte_near(begin, end, c);
#else
    return find_byte(begin, end, c);
#endif
}

// Last occurrence of c in [begin, end), or nullptr.
inline const char* find_last_byte(const char* begin, const char* end, char c)
{
#if defined(__GLIBC__)
    return static_cast<const char*>(memrchr(begin, c, static_cast<std::size_t>(end - begin)));
#else
    for (const char* p = end; p != begin;) {
        if (*--p == c)
            return p;
    }
    return nullptr;
#endif
}

}  // namespace detail

class CommentConverter {
public:
    explicit CommentConverter(std::string_view commentchar) : commentchar_(commentchar) {}

    // Converts the next block of the input. Sink: put(const char*, std::size_t).
    template <class Sink>
    void feed(const char* data, std::size_t size, Sink& out);

private:
    static constexpr bool rewrite_lf = native_line_end != "\n";

    template <class Sink>
    const char* end_line(const char*& emit, const char* hit, const char* end, Sink& out);
    bool starts_comment_line(const char* known, const char* paren);
    void settle_block_end(const char* known, const char* end);

    std::string commentchar_;
    bool at_line_start_ = true;  // the position `known` is the first byte of a line
    bool comment_line_ = false;  // the line holding `known` begins with "("
    bool skip_lf_ = false;       // the previous block ended in CR; an LF now belongs to it
};

template <class Sink>
void CommentConverter::feed(const char* data, std::size_t size, Sink& out)
{
    const char* p = data;
    const char* const end = data + size;
    if (p != end && skip_lf_) {
        skip_lf_ = false;
        if (*p == '\n')
            ++p;
    }
    const char* emit = p;   // first byte not yet passed to the sink
    const char* known = p;  // the flags describe this position
    const char* next_paren = detail::find_byte(p, end, '(');
    const char* next_cr = detail::find_byte(p, end, '\r');
    const char* next_lf = rewrite_lf ? detail::find_byte(p, end, '\n') : end;

    for (;;) {
        const char* hit = std::min({next_paren, next_cr, next_lf});
        if (hit == end)
            break;
        if (hit == next_paren) {
            if (starts_comment_line(known, hit) && !commentchar_.empty()) {
                out.put(emit, static_cast<std::size_t>(hit - emit));
                out.put(commentchar_.data(), commentchar_.size());
                emit = hit;
            }
            known = hit + 1;
            next_paren = detail::find_byte(hit + 1, end, '(');
            continue;
        }
        known = end_line(emit, hit, end, out);
        if (next_cr < known)
            next_cr = detail::find_line_end(known, end, '\r');
        if (rewrite_lf && next_lf < known)
            next_lf = detail::find_byte(known, end, '\n');
    }
    settle_block_end(known, end);
    out.put(emit, static_cast<std::size_t>(end - emit));
}

// Passes the line up to its end byte at `hit` to the sink, followed by the
// native line end, and returns the first byte of the next line. Where the
// input's CR LF or LF already is the native line end, that end stays in
// place as the start of the next run (`emit`), saving a piece per line.
template <class Sink>
const char* CommentConverter::end_line(const char*& emit, const char* hit, const char* end, Sink& out)
{
    out.put(emit, static_cast<std::size_t>(hit - emit));
    const char* after = hit + 1;
    if (*hit == '\r' && after != end && *after == '\n') {
        ++after;
        if constexpr (native_line_end == "\n") {
            emit = hit + 1;  // the LF goes out with the next run
        } else {
            out.put(native_line_end.data(), native_line_end.size());
            emit = after;
        }
    } else {
        if (*hit == '\r' && after == end)
            skip_lf_ = true;
        out.put(native_line_end.data(), native_line_end.size());
        emit = after;
    }
    at_line_start_ = true;
    comment_line_ = false;
    return after;
}

// Every "(" and line end before `paren` has been seen; only LFs (when they
// are not searched for) may lie unseen between `known` and `paren`.
inline bool CommentConverter::starts_comment_line(const char* known, const char* paren)
{
    if (const char* lf = rewrite_lf ? nullptr : detail::find_last_byte(known, paren, '\n'))
        comment_line_ = lf + 1 == paren;
    else if (at_line_start_)
        comment_line_ = known == paren;
    at_line_start_ = false;
    return comment_line_;
}

// No "(" lies in [known, end): a line that starts there is not a comment line.
inline void CommentConverter::settle_block_end(const char* known, const char* end)
{
    if (known == end)
        return;
    const char* lf = rewrite_lf ? nullptr : detail::find_last_byte(known, end, '\n');
    if (lf) {
        at_line_start_ = lf + 1 == end;
        comment_line_ = false;
    } else if (at_line_start_) {
        at_line_start_ = false;
        comment_line_ = false;
    }
}

// Converts a whole text with the streaming converter, in blocks of
// `block_size` bytes. For tests and small texts.
std::string convert_text(std::string_view text, std::string_view commentchar, std::size_t block_size = 1 << 18);

}  // namespace ketrun
