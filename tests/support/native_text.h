// Written files end their lines the native way: LF here, CR LF on Windows.
// Tests state their expectations with "\n" and read outputs through these.
#pragma once

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ketrun::testing {

// `text` with each native line end shown as "\n". On Windows a bare LF or
// CR fails the test: every line end there must be CR LF.
inline std::string lf_text(const std::string& text, const std::string& what = "the text")
{
#ifdef _WIN32
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines += '\n';
            ++i;
            continue;
        }
        if (text[i] == '\r' || text[i] == '\n')
            ADD_FAILURE() << what << " has a bare " << (text[i] == '\r' ? "CR" : "LF") << " at byte " << i;
        lines += text[i];
    }
    return lines;
#else
    (void)what;
    return text;
#endif
}

// A file the program wrote, its line ends shown as "\n" (see lf_text).
inline std::string read_output(const std::filesystem::path& file)
{
    return lf_text(read_file(file), file.string());
}

// `lf` with each "\n" turned into the native line end, for writing a file as
// the program would have.
inline std::string native_text(const std::string& lf)
{
#ifdef _WIN32
    std::string text;
    for (const char c : lf)
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
#else
    return lf;
#endif
}

}  // namespace ketrun::testing
