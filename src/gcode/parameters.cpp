/*
 * Stores and looks up a program's parameters by number or by name, leaving `value` untouched when
 * a lookup fails.
 */
#include "gcode/parameters.h"

namespace ketrun::gcode {

bool Parameters::get(int number, double& value) const
{
    if (number < 1 || number > highest)
        return false;
    // The array has `highest` + 1 elements, so the number itself is the index.
    value = numbered_[static_cast<std::size_t>(number)];
    return true;
}

bool Parameters::set(int number, double value)
{
    if (number < 1 || number > highest)
        return false;
    numbered_[static_cast<std::size_t>(number)] = value;
    return true;
}

bool Parameters::get(std::string_view name, double& value) const
{
    const auto found = named_.find(name);
    if (found == named_.end())
        return false;
    value = found->second;
    return true;
}

}  // namespace ketrun::gcode
