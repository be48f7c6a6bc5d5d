/*
 * Stores warning texts up to a fixed limit and counts the rest.
 */
#include "gcode/warnings.h"

#include <utility>

namespace ketrun::gcode {

void Warnings::add(Source source, std::string text)
{
    if (kept_.size() < kept_limit)
        kept_.push_back({source, std::move(text)});
    ++total_;
}

}  // namespace ketrun::gcode
