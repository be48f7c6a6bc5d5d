// What the fitting to a machine profile did, counted per kind of rewrite,
// and the entries that tell the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ketrun {

// The tool-change line as the profile's block writes it, when it differs
// from the user's.
struct ToolchangeFit {
    enum class Change : std::uint8_t {
        rest_as_comment,  // the firmware's pause kept, the rest behind the comment character
        pause_added,      // the firmware's pause in front, the user's line behind the comment character
    };
    std::string user;     // as the user wrote it
    std::string written;  // as the block writes it
    std::string pause;    // the pause kept or added
    Change change = Change::rest_as_comment;
};

// How often each kind of rewrite happened.
struct FitCounts {
    std::vector<std::pair<std::string, std::uint64_t>> dropped;  // the removed words as written, and on how many lines
    std::uint64_t values = 0;             // parameter values written out
    std::uint64_t assignments = 0;        // assignment lines made into comments
    std::uint64_t program_ends = 0;       // program ends before the last piece made into comments
    std::vector<std::string> end_places;  // "MAIN line 1033", the first few
    std::uint64_t foreign_ends = 0;       // program ends the firmware lacks, made comments in the last piece
    std::uint64_t not_gcode = 0;
    std::uint64_t trailing_comments = 0;
    std::uint64_t lone_feeds = 0;
    std::uint64_t inch_lines = 0;         // lines written in millimetres instead of inches
    std::uint64_t realtime = 0;           // characters in comments the firmware would act on, replaced
    std::uint64_t radius_arcs = 0;        // R arcs written in centre form
    std::uint64_t relative_arcs = 0;      // arcs under G91 written with absolute coordinates
    std::uint64_t rapids = 0;             // rapid lines given the top speed
    std::uint64_t feeds_restored = 0;     // cutting lines given the feed back after a rapid
    std::uint64_t split_lines = 0;        // lines whose commands were written one a line
    std::uint64_t cycle_lines = 0;        // canned cycle lines written as plain moves
    std::uint64_t added_lines = 0;        // lines written besides those read (split commands, G90/G91 around arcs,
                                          // the moves of canned cycles)
    double rapid_rate = 0;                // mm/min, the top speed written
    std::optional<ToolchangeFit> toolchange;

    void add(const FitCounts& other);
};

// Where a program end was made into a comment, "MAIN line 1033": the first few are kept.
inline constexpr std::size_t kept_end_places = 5;

// "Fitted for Grbl 1.1: removed G64 P0.001 from 3 lines\n", one entry per
// kind of rewrite that happened.
std::vector<std::string> fit_entries(std::string_view profile_name, const FitCounts& counts);

}  // namespace ketrun
