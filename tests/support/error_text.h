#pragma once

#include <exception>
#include <functional>
#include <string>

namespace ketrun::testing {

// The message of what `action` throws, or "(no error)".
inline std::string error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace ketrun::testing
