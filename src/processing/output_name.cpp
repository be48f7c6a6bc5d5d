/*
 * Turns an input path into its output path by working on the native string: it cuts the last
 * component's extension, if there is one, and appends the new one.
 */
#include "processing/output_name.h"

#include "files/system_text.h"

namespace ketrun {
namespace {

using String = std::filesystem::path::string_type;

bool is_separator(String::value_type c)
{
#ifdef _WIN32
    return c == L'/' || c == L'\\';
#else
    return c == '/';
#endif
}

// Where the extension of the last component begins, or npos.
String::size_type extension_start(const String& path)
{
    String::size_type component = path.size();
    while (component > 0 && !is_separator(path[component - 1]))
        --component;
    const String::size_type dot = path.rfind('.');
    if (dot == String::npos || dot < component)
        return String::npos;
    // A name that starts with its only dot never enters this loop, so ".ngc" keeps its whole name.
    for (String::size_type i = component; i < dot; ++i) {
        if (path[i] != '.')
            return dot;
    }
    return String::npos;
}

}  // namespace

std::filesystem::path output_name(const std::filesystem::path& input, std::string_view extension)
{
    String path = input.native();
    if (const auto dot = extension_start(path); dot != String::npos)
        path.erase(dot);
    // += joins characters without adding a separator, as /= would.
    return std::filesystem::path(path) += path_from_system_text("." + std::string(extension)).native();
}

}  // namespace ketrun
