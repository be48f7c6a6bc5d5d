/*
 * Converts paths to the system's text and back. On Windows each direction calls the system twice,
 * first to measure and then to fill a string of that size; elsewhere the bytes pass through
 * unchanged.
 */
#include "files/system_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ketrun {

#ifdef _WIN32

std::string system_text(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    // The conversion call treats a length of zero as an error, so an empty path is answered here.
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    // The explicit length means no terminator is counted. The size can differ from it, as one wide
    // character may take two bytes in some code pages.
    const int size = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

std::filesystem::path path_from_system_text(std::string_view text)
{
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), size);
    return std::filesystem::path(std::move(wide));
}

#else

std::string system_text(const std::filesystem::path& path)
{
    return path.native();
}

std::filesystem::path path_from_system_text(std::string_view text)
{
    return std::filesystem::path(std::string(text));
}

#endif

}  // namespace ketrun
