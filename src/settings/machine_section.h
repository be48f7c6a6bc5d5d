// Ketrun.ini's Machine section from one read of the file, for reading
// several of its keys.
#pragma once

#include "settings/ini_document.h"
#include "settings/settings_file.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ketrun {

// Each key as config_read_machine_value reads it; throws as it does when the
// file can't be read.
class MachineSection {
public:
    explicit MachineSection(const std::filesystem::path& file = settings_file_name);
    std::optional<std::string> value(std::string_view key) const;

private:
    IniDocument doc_;
};

}  // namespace ketrun
