// One rewrite of the fitting on its own: a profile with the data and rules
// of a real one but a single kind of fitting, so that a rewrite's table of
// cases shows what that rewrite does and nothing else. Each case is fed in
// blocks of several sizes, and the reader must read the same toolpath, line
// for line, from the fitted text as from the input.
#pragma once

#include "gcode/recording_sink.h"
#include "processing/machine_fitter.h"
#include "support/native_text.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace ketrun::testing {

struct RewriteCase {
    const char* name;
    std::string input;
    std::string fitted;  // "\n" line ends
    std::vector<std::string> entries;
    bool last_piece = true;
};

inline void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

inline std::string rewrite_case_name(const ::testing::TestParamInfo<RewriteCase>& info) { return info.param.name; }

// `base` fitting by `fit` alone.
inline gcode::MachineProfile only(const gcode::MachineProfile& base, gcode::Fit fit)
{
    static const auto kinds = [] {
        std::array<gcode::Fit, gcode::fit_kinds> all{};
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = static_cast<gcode::Fit>(i);
        return all;
    }();
    gcode::MachineProfile profile = base;
    profile.fits = std::span<const gcode::Fit>(&kinds[static_cast<std::size_t>(fit)], 1);
    return profile;
}

inline const gcode::MachineProfile& profile(std::string_view id)
{
    const gcode::MachineProfile* p = gcode::find_machine_profile(id);
    EXPECT_NE(p, nullptr) << id;
    return *p;
}

// The moves the reader reads from a text, with the lines they come from; a
// coordinate that rounds to zero from below is zero.
inline std::string moves_in(const std::string& program)
{
    std::istringstream trace(gcode::testing::read_text(program));
    std::string moves, line;
    while (std::getline(trace, line)) {
        std::istringstream words(line);
        std::string source, kind;
        words >> source >> kind;
        if (kind != "rapid" && kind != "line" && kind != "arc" && kind != "probe")
            continue;
        for (std::size_t at = line.find(" -0.0000"); at != std::string::npos; at = line.find(" -0.0000", at + 1)) {
            if (at + 8 == line.size() || line[at + 8] == ' ')
                line.erase(at + 1, 1);
        }
        moves += line + "\n";
    }
    return moves;
}

inline void expect_rewrite(const gcode::MachineProfile& profile, const RewriteCase& c,
                           std::string_view commentchar = ";")
{
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 18}) {
        MachineFitter fitter(profile, commentchar);
        EXPECT_EQ(lf_text(fitter.fit_text(c.input, "MAIN", c.last_piece, block)), c.fitted) << "blocks of " << block;
        EXPECT_EQ(fit_entries(profile.name, fitter.counts()), c.entries) << "blocks of " << block;
    }
    EXPECT_EQ(moves_in(c.fitted), moves_in(c.input));
}

}  // namespace ketrun::testing
