// Hands everything the reader says to several consumers, so that one pass
// over the files feeds them all.
#pragma once

#include "gcode/move.h"

#include <initializer_list>
#include <vector>

namespace ketrun::preview {

// Passes each call on at once, to the sinks in the order of the list, so a later sink sees an
// event after the earlier ones have handled it. The sinks aren't owned: they must outlive the tee,
// and none may be null, since each() dereferences them unchecked. A sink may leave out the
// callbacks it doesn't need, so a callback added to gcode::MoveSink needs an override here too;
// without one it would stop at the tee unnoticed.
class TeeSink : public gcode::MoveSink {
public:
    TeeSink(std::initializer_list<gcode::MoveSink*> sinks) : sinks_(sinks) {}

    void move(const gcode::Move& move) override { each([&](gcode::MoveSink& s) { s.move(move); }); }
    void dwell(double seconds, gcode::Source source) override { each([&](gcode::MoveSink& s) { s.dwell(seconds, source); }); }
    void tool_change(gcode::Source source) override { each([&](gcode::MoveSink& s) { s.tool_change(source); }); }
    void program_end(gcode::Source source) override { each([&](gcode::MoveSink& s) { s.program_end(source); }); }
    void units(gcode::Units units, gcode::Source source) override { each([&](gcode::MoveSink& s) { s.units(units, source); }); }
    void pause(gcode::Source source) override { each([&](gcode::MoveSink& s) { s.pause(source); }); }
    void spindle(gcode::Spindle spindle, double speed, gcode::Source source) override
    {
        each([&](gcode::MoveSink& s) { s.spindle(spindle, speed, source); });
    }
    void synchronize(gcode::Source source) override { each([&](gcode::MoveSink& s) { s.synchronize(source); }); }

private:
    template <class Call>
    void each(Call&& call)
    {
        for (gcode::MoveSink* sink : sinks_)
            call(*sink);
    }

    std::vector<gcode::MoveSink*> sinks_;
};

}  // namespace ketrun::preview
