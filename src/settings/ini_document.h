// The INI dialect of Ketrun.ini, in memory: sections and keys in file order
// with their raw values, percent substitution on reading, and the written
// form. No file I/O. Errors are SettingsError; their text begins with the
// source name given to the document ("Ketrun.ini", or the file's path).
#pragma once

#include "settings/settings_file.h"

#include <string>
#include <string_view>
#include <vector>

namespace ketrun {

struct IniEntry {
    std::string key;  // lower case
    std::string raw;  // as written in the file, before percent substitution; lines joined by "\n"
    int line = 0;     // line of the key in the parsed text; 0 for a key set in memory
};

struct IniSection {
    std::string name;
    std::vector<IniEntry> entries;
    int line = 0;
};

class IniDocument {
public:
    // The most that one read of a value may produce through its references, in bytes.
    static constexpr std::size_t max_substituted_size = std::size_t{16} << 20;
    // The most levels of "%(key)s" references a value may pass through.
    static constexpr int max_reference_depth = 10;

    explicit IniDocument(std::string source_name = std::string(settings_file_name));

    // Lines end at CR LF, a lone CR or LF. Throws SettingsError naming the line.
    static IniDocument parse(std::string_view text, std::string source_name = std::string(settings_file_name));

    const std::string& source_name() const noexcept { return source_; }
    const std::vector<IniSection>& sections() const noexcept { return sections_; }
    const IniSection* find_section(std::string_view name) const noexcept;                     // exact name
    const IniEntry* find_key(std::string_view section, std::string_view key) const noexcept;  // key in any case

    // The value with percent substitution applied. Throws SettingsError for a
    // missing section or key, and for a lone '%', a reference to a missing key,
    // a reference loop, references nested too deeply or a result too large.
    std::string value(std::string_view section, std::string_view key) const;

    // Appends an empty section; throws SettingsError if it exists.
    void add_section(std::string_view name);
    // Sets the raw value (no escaping) of `key` in `section`, which must exist
    // (else SettingsError); a new key goes to the end of its section.
    void set_raw(std::string_view section, std::string_view key, std::string raw);
    // Removes `key` (in any case) from `section`, when both are there.
    void remove_key(std::string_view section, std::string_view key);

    // The written form: "[name]", then "key = value" per key, then an empty
    // line, for each section; further lines of a value are indented by a tab.
    std::string serialize(std::string_view line_end) const;

private:
    IniSection* find_section(std::string_view name) noexcept;

    std::string source_;
    std::vector<IniSection> sections_;
};

// `text` with every "%" doubled, so that it reads back as `text`.
std::string escape_percent(std::string_view text);

// ASCII lower case; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace ketrun
