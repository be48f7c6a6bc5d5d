// Every file of a test folder with its bytes, to show that a failure left
// each one as it was and added nothing (no temporary, no partial output).
#pragma once

#include "support/temp_folder.h"

#include <map>
#include <string>

namespace ketrun::testing {

inline std::map<std::string, std::string> contents(const TempFolder& folder)
{
    std::map<std::string, std::string> found;
    for (const std::string& name : folder.names())
        found[name] = read_file(folder / name);
    return found;
}

}  // namespace ketrun::testing
