// Prints what the reader makes of a job, one line per move or event, for the
// comparison with LinuxCNC's interpreter and for looking at by hand:
//   gcode_trace FILE...        (the files are the pieces of one job)
//   RAPID piece line x y z
//   LINE piece line x y z feed
//   ARC piece line plane cw|ccw turns x y z cx cy cz feed
//   DWELL piece line seconds / UNITS piece line mm|inch / TOOL piece line / END piece line
//   SPINDLE piece line cw|ccw|off / PAUSE piece line
//   WARN piece line text
// Positions in mm, feeds in mm/min; pieces and lines count from 1.
#include "files/errors.h"
#include "gcode/job_reader.h"

#include <cstdio>
#include <exception>

namespace {

using namespace ketrun::gcode;

class Printer : public MoveSink {
public:
    void move(const Move& m) override
    {
        static constexpr const char* planes[] = {"xy", "zx", "yz"};
        if (m.kind == MoveKind::rapid)
            std::printf("RAPID %s %.9f %.9f %.9f\n", at(m.source), m.end.x, m.end.y, m.end.z);
        else if (m.kind == MoveKind::line)
            std::printf("LINE %s %.9f %.9f %.9f %.9f\n", at(m.source), m.end.x, m.end.y, m.end.z, m.feed);
        else
            std::printf("ARC %s %s %s %u %.9f %.9f %.9f %.9f %.9f %.9f %.9f\n", at(m.source),
                        planes[static_cast<int>(m.plane)], m.clockwise ? "cw" : "ccw", m.turns, m.end.x, m.end.y,
                        m.end.z, m.centre.x, m.centre.y, m.centre.z, m.feed);
    }
    void dwell(double seconds, Source s) override { std::printf("DWELL %s %.9f\n", at(s), seconds); }
    void tool_change(Source s) override { std::printf("TOOL %s\n", at(s)); }
    void program_end(Source s) override { std::printf("END %s\n", at(s)); }
    void units(Units u, Source s) override { std::printf("UNITS %s %s\n", at(s), u == Units::mm ? "mm" : "inch"); }
    void spindle(Spindle turning, double, Source s) override
    {
        static constexpr const char* names[] = {"off", "cw", "ccw"};
        std::printf("SPINDLE %s %s\n", at(s), names[static_cast<int>(turning)]);
    }
    void pause(Source s) override { std::printf("PAUSE %s\n", at(s)); }

    static const char* at(Source s)
    {
        static char text[48];
        std::snprintf(text, sizeof text, "%u %u", s.piece + 1, s.line);
        return text;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    Job job;
    for (int i = 1; i < argc; ++i)
        job.pieces.push_back({Slot::main, argv[i], {}});
    try {
        Printer printer;
        const JobReading reading = read_job(job, printer);
        for (const Warning& w : reading.warnings.kept())
            std::printf("WARN %s %s\n", Printer::at(w.source), w.text.c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gcode_trace: %s\n", error.what());
        return 1;
    }
    return 0;
}
