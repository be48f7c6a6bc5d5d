/*
 * Gets the program's arguments as strings and turns single ones into paths or settings. On Windows
 * the strings are UTF-8 taken from the wide command line, so both converters expect UTF-8 there;
 * elsewhere the bytes pass through unchanged.
 */
#include "cli/arguments.h"

#ifdef _WIN32
#include "files/system_text.h"

#include <windows.h>
#include <shellapi.h>
#endif

namespace ketrun::cli {

#ifdef _WIN32

namespace {

std::string utf8_of(const wchar_t* wide)
{
    // With length -1 the size includes the closing null, hence the string one shorter: "ab" gives
    // 3 and 2. A failed call gives 0 and an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace

std::vector<std::string> command_line_arguments(int, char**)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i)
        arguments.push_back(utf8_of(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

std::filesystem::path path_argument(const std::string& argument)
{
    // The u8string makes path decode UTF-8 instead of the system's narrow encoding.
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

std::string text_argument(const std::string& argument)
{
    return system_text(path_argument(argument));
}

#else

// Arguments, paths and texts are bytes in the system's encoding already.
std::vector<std::string> command_line_arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path path_argument(const std::string& argument)
{
    return std::filesystem::path(argument);
}

std::string text_argument(const std::string& argument)
{
    return argument;
}

#endif

}  // namespace ketrun::cli
