#pragma once

#include <functional>
#include <string_view>

namespace ketrun {

// Receives each entry of the message list, exactly as it is to be appended
// (with or without its trailing line feed). The core never prints.
using LogSink = std::function<void(std::string_view entry)>;

}  // namespace ketrun
