// The line rules of a machine check: what a profile's firmware does with one
// lexed line. The rules that need the whole file (program ends, the
// tool-change block, the extension) are in machine_check.cpp.
#pragma once

#include "gcode/lexer.h"
#include "gcode/machine_profile.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ketrun::gcode {

// A word table's codes by number (whole part 0..255, as Grbl keeps it).
struct CodeIndex {
    std::array<std::int8_t, 2560> g{};          // group of the G code ten times this, or -1
    std::array<bool, 256> g_whole{};            // a G code with this whole part is known
    std::array<bool, 256> g_decimals_checked{}; // its switch case checks the decimals
    std::array<std::int8_t, 256> m{};           // group of the M code, or -1
};

constexpr CodeIndex index_codes(std::span<const KnownCode> g, std::span<const KnownCode> m,
                                std::span<const int> g_with_decimals)
{
    CodeIndex index;
    index.g.fill(-1);
    index.m.fill(-1);
    for (const KnownCode& k : g) {
        index.g[static_cast<std::size_t>(k.code)] = static_cast<std::int8_t>(k.group);
        index.g_whole[static_cast<std::size_t>(k.code / 10)] = true;
    }
    for (const int whole : g_with_decimals)
        index.g_decimals_checked[static_cast<std::size_t>(whole)] = true;
    for (const KnownCode& k : m)
        index.m[static_cast<std::size_t>(k.code / 10)] = static_cast<std::int8_t>(k.group);
    return index;
}

// What the line rules remember from line to line.
struct RuleState {
    int last_g = -1;          // ten times the last G code read, as Smoothieware keeps it
    // Followed only where a rule needs them (set once by the check):
    bool follows_modes = false;
    int motion = -1;          // ten times the motion code in force (G0 to G3, G80), with the line's own
    bool incremental = false; // G91 in force, with the line's own
};

// Appends to `found` what `profile`'s firmware does wrong with `line`,
// lexed into `block`: the first rule that applies, if any.
void apply_line_rules(const MachineProfile& profile, std::string_view line, const Block& block, RuleState& state,
                      std::vector<std::string>& found);

// The status a parser of the Grbl family answers for a line whose code
// (Block::code: no comments, no blanks, upper case) is `code`: 0 when it reads
// the line, else the error number (grbl/gcode.c, gc_execute_line, step 2, and
// grbl/protocol.c for the line buffer).
int grbl_status(const WordTable& table, std::string_view code);
// The same for a lexed line; lines the lexer read cleanly are judged from
// their words without reading the numbers again.
int grbl_status(const WordTable& table, const Block& block);

// Grbl's description of an error number, as the check shows it.
std::string_view grbl_status_text(int status);

// A word's value as ten times a whole code (G91.1 is 911), or -1.
int code_of_word(double value);

// The bytes of the character at text[at] if `set`'s firmware acts on it,
// else 0. A character is a well-formed UTF-8 sequence, or else one byte.
std::size_t realtime_character(const RealtimeSet& set, std::string_view text, std::size_t at);

// Where the first character of `text` that `set`'s firmware acts on begins,
// or std::string_view::npos; `size` is set to its bytes.
std::size_t find_realtime_character(const RealtimeSet& set, std::string_view text, std::size_t& size);

// Whether a byte may be, or begin, such a character on its own: where the
// firmware reads bytes, a byte of `bytes`; where it decodes UTF-8, any byte
// over 0x7F too.
inline bool may_act(const RealtimeSet& set, unsigned char byte)
{
    return set.bytes[byte] || (set.decodes_utf8 && byte >= 0x80);
}

}  // namespace ketrun::gcode
