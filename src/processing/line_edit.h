// A change to one line of a job: the bytes [begin, end) become `text`.
#pragma once

#include <cstddef>
#include <string>

namespace ketrun {

struct LineEdit {
    std::size_t begin, end;
    std::string text;
};

}  // namespace ketrun
