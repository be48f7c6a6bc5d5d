// Hands everything the reader says to two consumers, so that one pass over
// the files feeds both.
#pragma once

#include "gcode/move.h"

namespace ketrun::preview {

class TeeSink : public gcode::MoveSink {
public:
    TeeSink(gcode::MoveSink& first, gcode::MoveSink& second) : first_(first), second_(second) {}

    void move(const gcode::Move& move) override { first_.move(move), second_.move(move); }
    void dwell(double seconds, gcode::Source source) override { first_.dwell(seconds, source), second_.dwell(seconds, source); }
    void tool_change(gcode::Source source) override { first_.tool_change(source), second_.tool_change(source); }
    void program_end(gcode::Source source) override { first_.program_end(source), second_.program_end(source); }
    void units(gcode::Units units, gcode::Source source) override { first_.units(units, source), second_.units(units, source); }

private:
    gcode::MoveSink& first_;
    gcode::MoveSink& second_;
};

}  // namespace ketrun::preview
