// A consumer that writes what the reader hands it as short text lines, so a
// test compares a whole reading with one string.
#pragma once

#include "gcode/job_reader.h"
#include "gcode/move.h"
#include "gcode/warnings.h"

#include <cstdio>
#include <string>

namespace ketrun::gcode::testing {

// Formats a number with four decimals, so that a trace can be compared as exact text.
inline std::string fixed(double value)
{
    char text[32];
    // Comparing with 0 also catches negative zero, which "%.4f" would print as "-0.0000" and so
    // break a string comparison.
    std::snprintf(text, sizeof text, "%.4f", value == 0 ? 0.0 : value);
    return text;
}

inline std::string at(Source s) { return std::to_string(s.piece + 1) + ":" + std::to_string(s.line); }

// Spindle and pause events aren't overridden here, so they leave nothing in the trace.
class RecordingSink : public MoveSink {
public:
    std::string trace;

    void move(const Move& m) override
    {
        // Indexed by the value of MoveKind, so the names must stay in the order of its
        // enumerators.
        static constexpr const char* kinds[] = {"rapid", "line", "arc", "probe"};
        std::string text = at(m.source) + " " + kinds[static_cast<int>(m.kind)];
        if (m.new_path)
            text += " new";
        text += " " + fixed(m.end.x) + " " + fixed(m.end.y) + " " + fixed(m.end.z);
        // Plane and number of turns aren't written, so a trace can't tell arcs apart by them.
        if (m.kind == MoveKind::arc)
            text += std::string(m.clockwise ? " cw" : " ccw") + " c " + fixed(m.centre.x) + " " + fixed(m.centre.y) +
                    " " + fixed(m.centre.z);
        if (m.kind != MoveKind::rapid)
            text += " f " + fixed(m.feed);
        add(text);
    }
    void dwell(double seconds, Source s) override { add(at(s) + " dwell " + fixed(seconds)); }
    void tool_change(Source s) override { add(at(s) + " tool change"); }
    void program_end(Source s) override { add(at(s) + " end"); }
    void units(Units u, Source s) override { add(at(s) + (u == Units::mm ? " mm" : " inch")); }

    // Call it after the reading: warnings then follow all moves and events, whatever line they
    // belong to.
    void add_warnings(const Warnings& warnings)
    {
        for (const Warning& w : warnings.kept())
            add(at(w.source) + " warning: " + w.text);
    }

private:
    void add(const std::string& line) { trace += line + "\n"; }
};

// The job of one piece given as text, read whole: moves, events, then warnings.
inline std::string read_text(const std::string& program)
{
    Job job;
    job.pieces.push_back({Slot::main, {}, program});
    RecordingSink sink;
    const JobReading reading = read_job(job, sink);
    sink.add_warnings(reading.warnings);
    return sink.trace;
}

}  // namespace ketrun::gcode::testing
