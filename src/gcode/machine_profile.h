// Machine profiles: what a firmware wants from a written job (extension,
// comment character, tool-change code, the command that waits for the moves),
// the rewrites that fit a job to it and the rules its check applies. The
// profiles themselves are data, in machine_profiles.cpp; the facts behind each
// rule are in shared/machines.md and the firmware sources cited there.
#pragma once

#include "gcode/firmware_pauses.h"
#include "gcode/planner_model.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace ketrun::gcode {

// The kinds of rewrite that fit a job to a firmware, each counted by the run.
enum class Fit : std::uint8_t {
    drop_words,         // words the firmware lacks that don't move the tool, with their parameters
    parameter_values,   // parameters and expressions replaced by their values
    assignments,        // "#1 = 0.25" lines made into comment lines
    program_ends,       // M2 or M30 before the last piece made into comment lines
    not_gcode,          // lines that don't begin with a G-code word made into comment lines
    trailing_comments,  // ( ) comments after the code put behind a ; comment
    lone_feed,          // a line with only an F word gets the motion code in force
    inch_to_mm,         // a job in inches written in millimetres, for firmware without a usable G20
    realtime_bytes,     // characters in comments the firmware acts on as they arrive, replaced by a blank
    radius_arcs,        // R arcs written in centre form, for firmware without them
    relative_arcs,      // arcs under G91 written with absolute coordinates, for firmware without them
    rapid_feed,         // rapids given the machine's top speed as F, where G0 takes the feed in force
    one_command,        // each command of a line on a line of its own, where only the first is read
    canned_cycles,      // G73 and G81 to G89 written as the plain moves they make, for firmware without them
};
inline constexpr std::size_t fit_kinds = 14;

// Characters from `first` to `last`, both included: bytes, or Unicode code points.
struct CharRange {
    std::uint32_t first, last;
};

// What a firmware acts on the moment it arrives from the sender, wherever it
// stands in a line, comments included: status reports, feed hold, reset,
// overrides. Such a character is never part of the line the parser reads.
struct RealtimeSet {
    // Bytes acted on: on their own, or (where the firmware reads bytes, not
    // characters) as any byte of a UTF-8 character.
    std::array<bool, 256> bytes{};
    // Where the firmware decodes UTF-8 first: the characters acted on. A byte
    // over 0x7F outside a well-formed character is then judged by `bytes`.
    std::span<const CharRange> characters = {};
    bool decodes_utf8 = false;
    // The bytes that may be, or begin, such a character: `bytes` and every
    // byte over 0x7F. A scan passes over the others with one look-up each.
    std::array<bool, 256> candidates{};
};

constexpr RealtimeSet realtime_set(std::span<const CharRange> bytes, std::span<const CharRange> characters = {})
{
    RealtimeSet set;
    for (const CharRange& r : bytes)
        for (std::uint32_t b = r.first; b <= r.last; ++b)
            set.bytes[b] = true;
    set.characters = characters;
    set.decodes_utf8 = !characters.empty();
    for (std::size_t b = 0; b < 256; ++b)
        set.candidates[b] = set.bytes[b] || b >= 0x80;
    return set;
}

// A code a firmware lacks, dropped with the value words that belong to it.
struct DroppedCode {
    char letter;                   // 'G' or 'M'
    int code;                      // ten times its number: G61.1 is 611
    std::string_view parameters;   // letters of its value words, such as "PQ" for G64
};

// A code a firmware of the Grbl family reads, with its modal group; codes of
// one group can't share a line. Groups follow grbl/gcode.c's word_bit.
struct KnownCode {
    int code;  // ten times the number
    std::uint8_t group;
};

struct CodeIndex;  // the codes of a WordTable by number, for fast lookup (machine_rules.h)

// A code the firmware as it comes ignores, and what brings it (a build
// option; empty where only the user's own configuration can).
struct IgnoredCode {
    char letter;  // 'G' or 'M'
    int code;     // ten times the number
    std::string_view brings = {};
};

// A firmware's word parser in the Grbl manner: the codes and letters it
// reads and the status codes it answers. See machine_rules.cpp.
struct WordTable {
    std::span<const KnownCode> g_codes;
    std::span<const KnownCode> m_codes;
    // G and M codes of which only some decimals are read: another decimal
    // is error 20 there, error 23 anywhere else (grbl/gcode.c).
    std::span<const int> g_with_decimals;
    std::string_view letters;           // the value letters; empty: any letter
    std::string_view positive_letters;  // letters whose value can't be negative (error 4)
    std::size_t line_limit = 0;         // characters kept of a line after blanks and comments; 0: none
    bool skip_parameters = false;       // don't judge lines with # or [ ] (builds differ)
    std::string_view ignored;           // characters its line reader drops, besides control characters
    const CodeIndex* index = nullptr;   // g_codes, m_codes and g_with_decimals by number
};

// The rules of a check. Each looks at one lexed line (or, for the last few,
// at the file) and says what the firmware does with it.
enum class RuleKind : std::uint8_t {
    word_table,        // `words` as the firmware's parser reads them
    bad_character,     // a byte that can't begin a word; "{c}" in `what` is the byte
    unreadable,        // any other line the reader can't read; "{why}" is the reader's reason
    unclosed_comment,  // a "(" without its ")"
    nested_comment,    // a "(" inside a ( ) comment
    m_codes,           // one of `codes`; "{code}" in `what` is the code as written
    g_codes,           // one of `codes`, or an O-word; "{code}" in `what` is the code as written
    parameters,        // a # parameter or [ ] expression
    paren_after_code,  // a ( ) comment after code on the line
    code_after_paren,  // code after a ( ) comment
    inch_units,        // G20
    lone_words,        // a line of value words (F, X, Y, Z) without a G or M code
    line_length,       // a line longer than `limit` bytes
    program_end,       // M2 or M30 with code after it in the file
    extension,         // the file's extension doesn't begin with `letters`
    realtime_bytes,    // a character of the profile's RealtimeSet, anywhere; "{c}" in `what` is the character
    misread_g_codes,   // one of `codes`, which the firmware reads as another code
    several_commands,  // a line with more than one G or M code
    radius_arc,        // an arc given by its radius (R)
    relative_arc,      // an arc under G91
};

struct Rule {
    RuleKind kind;
    std::string_view what;            // what the firmware does, after the line in a problem
    const WordTable* words = nullptr; // word_table
    std::span<const int> codes = {};  // m_codes: ten times the numbers
    std::size_t limit = 0;            // line_length
    std::string_view letters = {};    // extension: what it must begin with (upper case)
    bool moves_only = false;          // only lines with a G0 or G1
    bool unless_after_motion = false; // lone_words: fine after a G0 or G1 line
};

struct MachineProfile {
    std::string_view id;           // for --machine: "grbl"
    std::string_view name;         // shown and stored: "Grbl 1.1"
    std::string_view extension;
    std::string_view commentchar;
    std::string_view toolchange;   // the tool-change code line
    std::string_view wait;         // waits for the moves, where the fixed block has M400
    std::string_view summary;      // one line on what the profile sets and fits
    std::span<const DroppedCode> dropped = {};
    std::span<const Fit> fits;
    std::span<const Rule> rules;
    // Where the firmware probes from a file (G38.2), the words that make the
    // position found the current one ("G10 L20 P0"): the tool change can
    // re-zero the new tool on a touch plate. Empty: it can't.
    std::string_view set_position = {};
    // The Grbl family: its pause (M0) is a feed hold, in which the machine
    // can't be jogged.
    bool holds_at_pause = false;
    // The planner the firmware runs, where the time is modelled on it; else
    // Grbl 1.1's stands in as an approximation.
    Planner planner = Planner::approximate;
    // The commands at which the firmware always waits for the user ("M0",
    // "PAUSE"); the first is the one a tool-change line without any gets.
    std::span<const std::string_view> pauses = {};
    // The firmware reads one command a line, the first: a code after it is
    // read as one of its values, never run.
    bool one_command_per_line = false;
    // What the firmware acts on as it arrives; nullptr: nothing in a file.
    const RealtimeSet* realtime = nullptr;
    // Codes the firmware as it comes ignores unless it is built or
    // configured for them, said once a file in a note ("{codes}" in
    // `ignored_note` is the codes the file holds, in this order, each group
    // with what brings it): a note, not a problem, as a machine set up for
    // them has none.
    std::span<const IgnoredCode> ignored_codes = {};
    std::string_view ignored_note = {};
    // Said once a file that has a problem: what the firmware does after one.
    std::string_view after_error_note = {};
    // The program ends (M2 20, M30 300) the firmware doesn't have, or has
    // for something else (Marlin's M30 deletes a file on the SD card):
    // written as comments in the last piece too.
    std::span<const int> foreign_ends = {};
    // G4's P is milliseconds (Marlin, Klipper, Smoothieware, RepRapFirmware),
    // not LinuxCNC's seconds.
    bool dwell_in_ms = false;

    bool fits_by(Fit fit) const noexcept;
    FirmwarePauses firmware_pauses() const noexcept { return {pauses, one_command_per_line}; }
};

// The profiles, in the order they are offered.
std::span<const MachineProfile> machine_profiles() noexcept;

// The profile with this id or name (any case), or nullptr ("none" and
// "None" included: no profile).
const MachineProfile* find_machine_profile(std::string_view id_or_name) noexcept;

// "None", the name of running without a profile.
inline constexpr std::string_view no_machine_name = "None";

}  // namespace ketrun::gcode
