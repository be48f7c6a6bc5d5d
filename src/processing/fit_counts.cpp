/*
 * Sums the tallies of the line rewrites and turns them into the sentences the user reads.
 * FitCounts::add folds one tally into another, so that partial tallies can be joined before
 * anything is reported. fit_entries then goes through the joined tally in a fixed order and builds
 * one line of text for each kind of rewrite that happened, leaving out those at zero. The small
 * helpers above them settle singular and plural, thousands and quotation marks. A new counter
 * needs a place both in add and in fit_entries, or it is lost on joining or never told.
 */
#include "processing/fit_counts.h"

#include "processing/length_text.h"

#include <algorithm>

namespace ketrun {
namespace {

// The caller gives both phrases whole, since the plural can change more than the last word ("line
// that isn't G-code into a comment"). Zero takes the plural.
std::string plural(std::uint64_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "1,012": thousands set apart, as the entries write counts that can be large.
std::string grouped(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    // Works from the right, so that a comma put in never shifts the places still to come: 1234567
    // becomes 1234,567 with at = 7, then 1,234,567 with at = 4, and at = 1 ends the loop. Three
    // digits or fewer stay as they are.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string quoted(std::string_view text)
{
    std::string out(1, '"');
    out += text;
    out += '"';
    return out;
}

// Gives the sentence without its head and line end, which fit_entries puts around it.
std::string toolchange_entry(std::string_view profile_name, const ToolchangeFit& t)
{
    const std::string name(profile_name);
    // Tested before the kind of change, because an empty line has no text of the user's to quote
    // or to call a comment.
    if (t.user.empty())
        return "the tool-change line is empty: " + t.written + " is written, so that the machine waits for the new tool";
    const std::string written = "the tool-change line " + quoted(t.user) + " is written " + quoted(t.written) + ": ";
    if (t.change == ToolchangeFit::Change::rest_as_comment)
        return written + name + " reads " + t.pause + " of it and can't read the rest, now a comment";
    // Reached by every change other than rest_as_comment, so a further kind of change would need
    // its own branch above.
    return written + "it holds no pause " + name + " knows, so " + t.pause + " comes first and the line is a comment";
}

}  // namespace

void FitCounts::add(const FitCounts& other)
{
    // Removed words are matched by their exact text: "G64 P0.001" on 3 lines here and 2 there
    // gives one entry of 5, while "G64 P0.002" stays an entry of its own. New texts go to the end,
    // which keeps the order of first appearance.
    for (const auto& removed : other.dropped) {
        const auto it = std::find_if(dropped.begin(), dropped.end(),
                                     [&removed](const auto& d) { return d.first == removed.first; });
        if (it == dropped.end())
            dropped.push_back(removed);
        else
            it->second += removed.second;
    }
    values += other.values;
    assignments += other.assignments;
    program_ends += other.program_ends;
    foreign_ends += other.foreign_ends;
    cycle_lines += other.cycle_lines;
    // Only the list of places is capped, at kept_end_places; program_ends above counts them all.
    // Places already held come first, so the order in which tallies are added decides which ones
    // the user sees.
    for (const std::string& place : other.end_places) {
        if (end_places.size() < kept_end_places)
            end_places.push_back(place);
    }
    not_gcode += other.not_gcode;
    trailing_comments += other.trailing_comments;
    lone_feeds += other.lone_feeds;
    inch_lines += other.inch_lines;
    realtime += other.realtime;
    radius_arcs += other.radius_arcs;
    relative_arcs += other.relative_arcs;
    rapids += other.rapids;
    feeds_restored += other.feeds_restored;
    split_lines += other.split_lines;
    added_lines += other.added_lines;
    // A speed and not a count, so the larger one is kept instead of a sum.
    rapid_rate = std::max(rapid_rate, other.rapid_rate);
    // A tally without a tool change leaves the one already held; otherwise the one added last
    // wins.
    if (other.toolchange)
        toolchange = other.toolchange;
}

std::vector<std::string> fit_entries(std::string_view profile_name, const FitCounts& c)
{
    const std::string head = "Fitted for " + std::string(profile_name) + ": ";
    std::vector<std::string> entries;
    // Needs no test for zero, as an empty list gives no entries.
    for (const auto& [text, lines] : c.dropped)
        entries.push_back(head + "removed " + text + " from " + plural(lines, "line", "lines") + "\n");
    if (c.values)
        entries.push_back(head + "replaced " + plural(c.values, "parameter value", "parameter values") + "\n");
    if (c.assignments)
        entries.push_back(head + "made " + plural(c.assignments, "parameter assignment into a comment",
                                                  "parameter assignments into comments") + "\n");
    if (c.program_ends) {
        std::string places;
        for (const std::string& place : c.end_places)
            places += (places.empty() ? "" : ", ") + place;
        // Shows that the list was cut short: with 7 ends and 5 places kept, the five are followed
        // by ", ...".
        if (c.program_ends > c.end_places.size())
            places += ", ...";
        entries.push_back(head + "made " +
                          plural(c.program_ends, "program end before the last piece into a comment",
                                 "program ends before the last piece into comments") +
                          " (" + places + ")\n");
    }
    if (c.foreign_ends)
        entries.push_back(head + "made " +
                          plural(c.foreign_ends, "program end into a comment", "program ends into comments") +
                          " in the last piece: " + std::string(profile_name) +
                          " has no program end (its M30 is an SD card command)\n");
    if (c.not_gcode)
        entries.push_back(head + "made " + plural(c.not_gcode, "line that isn't G-code into a comment",
                                                  "lines that aren't G-code into comments") + "\n");
    if (c.trailing_comments)
        entries.push_back(head + "put ( ) comments after code behind ; on " + plural(c.trailing_comments, "line", "lines") +
                          "\n");
    if (c.inch_lines)
        entries.push_back(head + "converted " + grouped(c.inch_lines) + (c.inch_lines == 1 ? " line" : " lines") +
                          " from inches to millimetres\n");
    if (c.lone_feeds)
        entries.push_back(head + "gave the motion code in force to " +
                          plural(c.lone_feeds, "line with only a feed rate", "lines with only a feed rate") + "\n");
    if (c.realtime)
        entries.push_back(head + "blanked out " +
                          plural(c.realtime, "character in a comment", "characters in comments") + " that " +
                          std::string(profile_name) + " acts on even there\n");
    if (c.radius_arcs)
        entries.push_back(head + "wrote " + plural(c.radius_arcs, "radius arc (R)", "radius arcs (R)") +
                          " with its centre (I J), as " + std::string(profile_name) + " has no R arcs\n");
    if (c.relative_arcs)
        entries.push_back(head + "wrote " + plural(c.relative_arcs, "arc", "arcs") +
                          " under G91 with absolute coordinates between G90 and G91, as " + std::string(profile_name) +
                          " has no arcs in G91\n");
    // The top speed and the number of feeds given back are told only here, so they go unmentioned
    // when no rapid was counted.
    if (c.rapids)
        entries.push_back(head + "gave " + grouped(c.rapids) + (c.rapids == 1 ? " rapid (G0)" : " rapids (G0)") +
                          " the machine's top speed, " + speed_text(c.rapid_rate, false) + " mm/min, and " +
                          grouped(c.feeds_restored) + (c.feeds_restored == 1 ? " cutting move" : " cutting moves") +
                          " after them their feed back: " + std::string(profile_name) +
                          "'s G0 moves at the feed in force\n");
    if (c.split_lines)
        entries.push_back(head + "wrote the commands of " + plural(c.split_lines, "line", "lines") +
                          " one a line, in the order they are carried out, as " + std::string(profile_name) +
                          " runs only the first command of a line\n");
    if (c.cycle_lines)
        entries.push_back(head + "wrote " + plural(c.cycle_lines, "canned cycle line", "canned cycle lines") +
                          " (G73, G81 to G89) as the moves LinuxCNC makes of them, as " + std::string(profile_name) +
                          " has no canned cycles\n");
    if (c.toolchange)
        entries.push_back(head + toolchange_entry(profile_name, *c.toolchange) + "\n");
    return entries;
}

}  // namespace ketrun
