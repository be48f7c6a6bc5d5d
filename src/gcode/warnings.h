// Lines that couldn't be read, or were read with doubts: never a reason to
// stop reading. The first `kept_limit` are kept; the rest are only counted.
#pragma once

#include "gcode/move.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ketrun::gcode {

struct Warning {
    Source source;
    std::string text;
};

class Warnings {
public:
    static constexpr std::size_t kept_limit = 1000;

    void add(Source source, std::string text);
    const std::vector<Warning>& kept() const noexcept { return kept_; }
    std::uint64_t total() const noexcept { return total_; }

private:
    std::vector<Warning> kept_;
    std::uint64_t total_ = 0;
};

}  // namespace ketrun::gcode
