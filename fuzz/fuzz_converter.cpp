// Feeds random bytes through the streaming comment converter in tiny blocks of
// varying size, so block boundaries fall everywhere (inside a CR LF, right
// after a line end, before a "("), and in larger blocks that take the vector
// search, and compares the result with a plain whole-buffer reading of the rule.
//
// Input layout: byte 0 seeds the block sizes, byte 1 gives the length (0-3)
// of the comment character, which follows; the rest is the file.
#include "processing/comment_converter.h"
#include "files/line_end.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The rule over the whole buffer: a line ends at CR LF, a lone CR or LF and
// is written with the native line end; a line whose first byte is "(" gets
// the comment character before each of its "("; the last line may lack a
// line end.
std::string model(std::string_view in, std::string_view commentchar)
{
    std::string out;
    std::size_t begin = 0;
    while (begin < in.size()) {
        std::size_t end = begin;
        while (end < in.size() && in[end] != '\r' && in[end] != '\n')
            ++end;
        const bool comment_line = end > begin && in[begin] == '(';
        for (std::size_t i = begin; i < end; ++i) {
            if (comment_line && in[i] == '(')
                out += commentchar;
            out += in[i];
        }
        if (end == in.size())
            break;
        out += ketrun::native_line_end;
        const bool crlf = in[end] == '\r' && end + 1 < in.size() && in[end + 1] == '\n';
        begin = end + (crlf ? 2 : 1);
    }
    return out;
}

struct StringSink {
    std::string text;
    void put(const char* data, std::size_t size) { text.append(data, size); }
};

// Block sizes 0 to 7 from a small generator, so each input gets its own pattern.
std::string convert_in_blocks(std::string_view in, std::string_view commentchar, std::uint8_t seed)
{
    ketrun::CommentConverter converter(commentchar);
    StringSink sink;
    unsigned state = seed;
    for (std::size_t at = 0; at < in.size();) {
        state = (state * 5 + 1) & 0xff;
        const std::size_t size = std::min<std::size_t>(state % 8, in.size() - at);
        converter.feed(in.data() + at, size, sink);
        at += size;
    }
    return std::move(sink.text);
}

void check(bool ok, const char* what, std::string_view in, std::string_view got, std::string_view want)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s: input %zu bytes, got %zu bytes, want %zu bytes\n", what, in.size(), got.size(),
                 want.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t seed = data[0];
    const std::size_t char_size = std::min<std::size_t>(data[1] % 4, size - 2);
    const std::string_view commentchar(reinterpret_cast<const char*>(data) + 2, char_size);
    const std::string_view in(reinterpret_cast<const char*>(data) + 2 + char_size, size - 2 - char_size);

    const std::string want = model(in, commentchar);
    const std::string varying = convert_in_blocks(in, commentchar, seed);
    check(varying == want, "varying blocks", in, varying, want);
    const std::string fixed = ketrun::convert_text(in, commentchar, 1 + seed % 7);
    check(fixed == want, "convert_text", in, fixed, want);
    // Blocks of 16 bytes and more take the vector search for line ends.
    const std::string large = ketrun::convert_text(in, commentchar, 16 + seed);
    check(large == want, "large blocks", in, large, want);
    return 0;
}
