/*
 * Runs a whole text through the streaming converter in blocks, gathering the pieces it emits into
 * one string.
 */
#include "processing/comment_converter.h"

namespace ketrun {
namespace {

struct StringSink {
    std::string text;
    void put(const char* data, std::size_t size) { text.append(data, size); }
};

}  // namespace

std::string convert_text(std::string_view text, std::string_view commentchar, std::size_t block_size)
{
    CommentConverter converter(commentchar);
    StringSink sink;
    // With a block size of zero the loop below would never advance.
    if (block_size == 0)
        block_size = 1;
    for (std::size_t at = 0; at < text.size(); at += block_size) {
        const std::size_t size = std::min(block_size, text.size() - at);
        converter.feed(text.data() + at, size, sink);
    }
    return std::move(sink.text);
}

}  // namespace ketrun
