// Splits a stream of bytes into lines: LF, CR LF and a lone CR each end one.
// A line of up to `limit` bytes is handed over whole, as a view into the block
// being fed where it lies in one block; a longer one is handed over in parts,
// so memory stays bounded whatever the line length.
//
// Handler:
//   void line(std::string_view text, std::string_view end);  // end: the line-end bytes, "" at the end of input
//   void long_part(std::string_view part);                   // the next bytes of a line longer than `limit`
//   void long_end(std::string_view end);                     // that line ended
// A CR that ends a block ends its line at once; an LF that begins the next
// block is then skipped and the line's end reported as "\r".
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ketrun::gcode {

template <class Handler>
class LineSplitter {
public:
    LineSplitter(Handler& handler, std::size_t limit) : handler_(handler), limit_(limit) {}

    void feed(const char* data, std::size_t size)
    {
        const char* p = data;
        const char* const end = data + size;
        if (p != end && after_cr_) {
            after_cr_ = false;
            if (*p == '\n')
                ++p;
        }
        while (p != end) {
            const char* stop = find_line_end(p, end);
            if (stop == end) {
                keep(p, end);
                return;
            }
            const char* after = stop + 1;
            if (*stop == '\r') {
                if (after == end)
                    after_cr_ = true;
                else if (*after == '\n')
                    ++after;
            }
            const std::string_view line_end(stop, static_cast<std::size_t>(after - stop));
            if (long_)
                end_long(p, stop, line_end);
            else if (carry_.empty())
                fit_or_long(std::string_view(p, static_cast<std::size_t>(stop - p)), line_end);
            else
                end_carried(p, stop, line_end);
            p = after;
        }
    }

    // The input has ended: a last line without a line end is handed over.
    void finish()
    {
        if (long_) {
            long_ = false;
            handler_.long_end({});
        } else if (!carry_.empty()) {
            handler_.line(carry_, {});
            carry_.clear();
        }
    }

private:
    // Most lines are short: a plain look at their bytes beats two calls of
    // memchr; a long stretch is left to memchr.
    static const char* find_line_end(const char* p, const char* end)
    {
        const char* near_end = end - p > 128 ? p + 128 : end;
        for (const char* q = p; q != near_end; ++q) {
            if (*q == '\n' || *q == '\r')
                return q;
        }
        p = near_end;
        const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* limit = lf ? lf : end;
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(limit - p)));
        return cr ? cr : limit;
    }

    // Bytes of a line that goes on in the next block.
    void keep(const char* from, const char* to)
    {
        const std::string_view part(from, static_cast<std::size_t>(to - from));
        if (long_) {
            handler_.long_part(part);
        } else if (carry_.size() + part.size() > limit_) {
            start_long();
            handler_.long_part(part);
        } else {
            carry_.append(part);
        }
    }

    void fit_or_long(std::string_view text, std::string_view line_end)
    {
        if (text.size() <= limit_) {
            handler_.line(text, line_end);
            return;
        }
        handler_.long_part(text);
        handler_.long_end(line_end);
    }

    void end_carried(const char* from, const char* to, std::string_view line_end)
    {
        const std::string_view rest(from, static_cast<std::size_t>(to - from));
        if (carry_.size() + rest.size() > limit_) {
            start_long();
            end_long(from, to, line_end);
            return;
        }
        carry_.append(rest);
        handler_.line(carry_, line_end);
        carry_.clear();
    }

    void start_long()
    {
        long_ = true;
        if (!carry_.empty())
            handler_.long_part(carry_);
        carry_.clear();
    }

    void end_long(const char* from, const char* to, std::string_view line_end)
    {
        if (to != from)
            handler_.long_part(std::string_view(from, static_cast<std::size_t>(to - from)));
        long_ = false;
        handler_.long_end(line_end);
    }

    Handler& handler_;
    std::size_t limit_;
    std::string carry_;
    bool long_ = false;
    bool after_cr_ = false;
};

}  // namespace ketrun::gcode
