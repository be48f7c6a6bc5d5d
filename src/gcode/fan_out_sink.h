// Hands everything the reader says to several consumers, so that one pass
// over the files feeds them all.
#pragma once

#include "gcode/move.h"

#include <initializer_list>
#include <vector>

namespace ketrun::gcode {

// Passes the events it overrides on to a list of other sinks, one after the other in the order
// given and with the same arguments. Each override wraps its call in a lambda, which each() runs
// for every sink, so one more event takes one more line of this kind.
class FanOutSink : public MoveSink {
public:
    FanOutSink(std::initializer_list<MoveSink*> sinks) : sinks_(sinks) {}

    void move(const Move& m) override { each([&](MoveSink& s) { s.move(m); }); }
    void dwell(double seconds, Source at) override { each([&](MoveSink& s) { s.dwell(seconds, at); }); }
    void tool_change(Source at) override { each([&](MoveSink& s) { s.tool_change(at); }); }
    void program_end(Source at) override { each([&](MoveSink& s) { s.program_end(at); }); }
    void units(Units u, Source at) override { each([&](MoveSink& s) { s.units(u, at); }); }
    void pause(Source at) override { each([&](MoveSink& s) { s.pause(at); }); }
    void spindle(Spindle state, double speed, Source at) override { each([&](MoveSink& s) { s.spindle(state, speed, at); }); }
    void synchronize(Source at) override { each([&](MoveSink& s) { s.synchronize(at); }); }

private:
    template <class Call>
    void each(Call call)
    {
        for (MoveSink* sink : sinks_)
            call(*sink);
    }

    // Plain pointers: the sinks aren't owned, must outlive this object and can't be null.
    std::vector<MoveSink*> sinks_;
};

}  // namespace ketrun::gcode
