// Inch jobs written in millimetres for firmware without a usable G20: the
// lines as written (G21 for G20, lengths times 25.4 with four decimals, no
// exponent, non-lengths as they were), and the toolpath the reader reads back
// equal to the original's within 0.0001 mm, over arcs in centre and radius
// form, long incremental runs and parameters.
#include "gcode/job_reader.h"
#include "gcode/machine_check.h"
#include "processing/fitted_line.h"
#include "processing/inch_to_mm.h"
#include "processing/machine_fitter.h"
#include "processing/processing_run.h"
#include "support/native_text.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ketrun {
namespace {

const gcode::MachineProfile& klipper() { return *gcode::find_machine_profile("klipper"); }

struct Collected : gcode::MoveSink {
    std::vector<gcode::Move> moves;
    std::vector<double> dwells;
    void move(const gcode::Move& m) override { moves.push_back(m); }
    void dwell(double seconds, gcode::Source) override { dwells.push_back(seconds); }
};

Collected read(const gcode::Job& job);

Collected read(const std::string& program)
{
    gcode::Job job;
    job.pieces.push_back({gcode::Slot::main, {}, program});
    return read(job);
}

Collected read(const gcode::Job& job)
{
    Collected sink;
    const gcode::JobReading reading = gcode::read_job(job, sink);
    EXPECT_EQ(reading.warnings.total(), 0u) << reading.warnings.kept().front().text;
    return sink;
}

double gap(const gcode::Point& a, const gcode::Point& b)
{
    return std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

void expect_same_moves(const Collected& a, const Collected& b)
{
    ASSERT_EQ(a.moves.size(), b.moves.size());
    ASSERT_FALSE(a.moves.empty());
    for (std::size_t i = 0; i < a.moves.size(); ++i) {
        const gcode::Move &m = a.moves[i], &n = b.moves[i];
        SCOPED_TRACE("move " + std::to_string(i + 1));
        EXPECT_EQ(m.kind, n.kind);
        EXPECT_LE(gap(m.end, n.end), 1e-4);
        EXPECT_LE(std::fabs(m.feed - n.feed), 1e-4);
        if (m.kind == gcode::MoveKind::arc) {
            EXPECT_LE(gap(m.centre, n.centre), 1e-4);
            EXPECT_EQ(m.clockwise, n.clockwise);
            EXPECT_EQ(m.turns, n.turns);
        }
    }
    EXPECT_EQ(a.dwells, b.dwells);
}

void expect_same_toolpath(const std::string& original, const std::string& fitted)
{
    expect_same_moves(read(original), read(fitted));
}

struct InchCase {
    const char* name;
    std::string input;
    std::string fitted;  // empty: only the toolpath is compared
};

const std::vector<InchCase> inch_cases = {
    {"lengths_and_feed_times_25_4",
     "G20 G90\nG0 X1 Y2.5 Z0.25\nG1 Z-0.01 F5\nG4 P0.5\nM3 S12000\nG1 X-0.0000\n",
     "G21\nG90\nG0 X25.4000 Y63.5000 Z6.3500 F6000\nG1 Z-0.2540 F127.0000\nG4 P0.5\nM3 S12000\nG1 X0.0000\n"},
    {"centre_arcs_in_every_plane",
     "G20 G90 G91.1\nG0 X0 Y0 Z0\nF10\nG17 G2 X1 Y1 I0.5 J0.5\nG18 G3 X2 Z0.5 I0.5 K0.25\nG19 G2 Y2 Z0 J0.5 K-0.25\n", ""},
    {"radius_arcs", "G20 G90\nG0 X0 Y0\nG1 F12.5\nG2 X1.2345 Y0.3333 R0.9\nG3 X0 Y0 R-1.7\n", ""},
    {"inverse_time_feeds_stay", "G20 G93\nG1 X1 F30\nG94\nG1 X2 F6\n", "G93\nG21\nG1 X25.4000 F30\nG94\nG1 X50.8000 F152.4000\n"},
    {"values_of_parameters", "#1 = 0.2500 ( Safe Z )\n#2 = [#1 * -0.1]\nG20\nG0 Z#1\nG1 Z#2 F5\n",
     ";#1 = 0.2500 ( Safe Z )\n;#2 = [#1 * -0.1]\nG21\nG0 Z6.3500 F6000\nG1 Z-0.6350 F127.0000\n"},
    {"millimetre_lines_stay", "G21\nG0 X1.5\nG20\nG0 X1\nG21 G0 X3\n",
     "G21\nG0 X1.5 F6000\nG21\nG0 X25.4000 F6000\nG21\nG0 X3 F6000\n"},
};

class InchToMillimetres : public ::testing::TestWithParam<InchCase> {};

TEST_P(InchToMillimetres, WritesMillimetresAndKeepsTheToolpath)
{
    const InchCase& c = GetParam();
    MachineFitter fitter(klipper(), ";");
    const std::string fitted = testing::lf_text(fitter.fit_text(c.input, "MAIN", true));
    if (!c.fitted.empty())
        EXPECT_EQ(fitted, c.fitted);
    EXPECT_EQ(fitted.find("G20"), std::string::npos);
    for (std::size_t at = 0, end; at < fitted.size(); at = end + 1) {  // no exponent in the code
        end = fitted.find('\n', at);
        const std::string line = fitted.substr(at, end - at);
        if (line.front() != ';')
            EXPECT_EQ(line.find_first_of("eE"), std::string::npos) << line;
    }
    expect_same_toolpath(c.input, fitted);
    EXPECT_GT(fitter.counts().inch_lines, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, InchToMillimetres, ::testing::ValuesIn(inch_cases),
                         [](const ::testing::TestParamInfo<InchCase>& info) { return info.param.name; });

// 20,000 incremental moves: each rounded on its own, X would drift by 0.02 mm
// and Y by 0.2 mm; carried from move to move, the position stays exact.
TEST(InchToMillimetresRuns, IncrementalMovesDoNotDrift)
{
    std::string program = "G20 G91\nG1 F10\n";
    for (int i = 0; i < 20000; ++i)
        program += i % 2 ? "X0.00013 Y-0.00007\n" : "G1 X0.00013 Z0.00001\n";
    MachineFitter fitter(klipper(), ";");
    const std::string fitted = fitter.fit_text(program, "MAIN", true);
    expect_same_toolpath(program, fitted);
    EXPECT_EQ(fitter.counts().inch_lines, 20002u);  // and the feed's line
}

TEST(InchToMillimetresEntries, CountTheLinesWithThousandsApart)
{
    FitCounts counts;
    counts.inch_lines = 1012;
    EXPECT_EQ(fit_entries("Klipper", counts),
              std::vector<std::string>{"Fitted for Klipper: converted 1,012 lines from inches to millimetres\n"});
    counts.inch_lines = 1;
    EXPECT_EQ(fit_entries("Marlin 2", counts),
              std::vector<std::string>{"Fitted for Marlin 2: converted 1 line from inches to millimetres\n"});
}

// Which words are lengths, word by word, as LinuxCNC reads them: each line
// in inches and the same line written by the conversion alone.
TEST(InchToMillimetresWords, EveryLengthAndNothingElse)
{
    struct Case {
        const char* line;
        const char* written;
    };
    for (const Case& c : {
             Case{"G1 X1 Y2 Z3 F10", "G1 X25.4000 Y50.8000 Z76.2000 F254.0000"},
             Case{"G2 X1 Y0 I0.5 J0 P2", "G2 X25.4000 Y0.0000 I12.7000 J0.0000 P2"},  // P: turns
             Case{"G3 X1 Y1 R0.5", "G3 X25.4000 Y25.4000 R12.7000"},
             Case{"G83 X1 Z-0.4 R0.1 Q0.1 L3", "G83 X25.4000 Z-10.1600 R2.5400 Q2.5400 L3"},  // L: a count
             Case{"G82 X1 Z-0.1 R0.1 P0.5", "G82 X25.4000 Z-2.5400 R2.5400 P0.5"},          // P: seconds
             Case{"G87 X1 Z-1 R0.1 I0.2 J0 K-0.5", "G87 X25.4000 Z-25.4000 R2.5400 I5.0800 J0.0000 K-12.7000"},
             Case{"G64 P0.001 Q0.001", "G64 P0.0254 Q0.0254"},                                 // tolerances
             Case{"G4 P2", "G4 P2"},
             Case{"G10 L20 P1 X1", "G10 L20 P1 X25.4000"},  // P: a coordinate system
             Case{"G41.1 D0.125", "G41.1 D3.1750"},         // D: the tool's diameter
             Case{"G41 D1", "G41 D1"},                      // D: a tool number
             Case{"G1 U1 V1 W1 A45 B10 C5", "G1 U25.4000 V25.4000 W25.4000 A45 B10 C5"},  // angles stay
             Case{"M3 S1000 T2 H2", "M3 S1000 T2 H2"},
             Case{"M66 P0 L3 Q5", "M66 P0 L3 Q5"},  // Q: a timeout
         }) {
        FitCounts counts;
        InchToMm units(counts);
        gcode::Block g20, block;
        gcode::lex_line("G20", g20);
        units.begin(g20);
        gcode::lex_line(c.line, block);
        FittedLine line(";");
        line.start(c.line, block, "MAIN", 1, true);
        units.begin(block);
        units.fit(line);
        std::string out;
        if (!line.apply(out))
            out = c.line;
        EXPECT_EQ(out, c.written) << c.line;
    }
}

// Only firmware without a usable G20 gets millimetres.
TEST(InchToMillimetresProfiles, OnlyKlipperAndMarlin)
{
    for (const gcode::MachineProfile& p : gcode::machine_profiles()) {
        MachineFitter fitter(p, ";");
        const std::string fitted = testing::lf_text(fitter.fit_text("G20\nG0 X1\n", "MAIN", true));
        const bool converts = p.id == "klipper" || p.id == "marlin";
        EXPECT_EQ(fitted.starts_with("G21\nG0 X25.4000"), converts) << p.id << ": " << fitted;
        EXPECT_EQ(fitter.inch(), !converts) << p.id;
    }
}

// The real thing: F-Engrave's inch V-carve job joined for Klipper and Marlin 2
// with a touch plate comes out in millimetres, passes its own check and cuts
// what the three inch files cut.
TEST(InchToMillimetresJob, TheRealVCarveJobCutsWhatTheInchFilesCut)
{
    const std::filesystem::path sample = KETRUN_VCARVE_SAMPLE;
    if (!std::filesystem::exists(sample / "text.ngc"))
        GTEST_SKIP() << "the V-carve sample is not reachable here: " << sample;
    for (const char* id : {"klipper", "marlin"}) {
        SCOPED_TRACE(id);
        testing::TempFolder folder;
        for (const char* name : {"text.ngc", "text_v_clean.ngc", "text_clean.ngc"})
            testing::write_file(folder / name, testing::read_file(sample / name));
        const gcode::MachineProfile& p = *gcode::find_machine_profile(id);
        RunSnapshot run;
        run.main = folder / "text.ngc";
        run.vclean = folder / "text_v_clean.ngc";
        run.clean = folder / "text_clean.ngc";
        run.extension = p.extension;
        run.toolchange = p.toolchange;
        run.machine = &p;
        run.body.touch_plate = 20;
        std::vector<std::string> entries;
        run_processing(run, [&](std::string_view e) { entries.emplace_back(e); });
        EXPECT_EQ(entries.back(), "Machine check (" + std::string(p.name) + "): no problems found\n");
        const std::string written = testing::read_output(folder / "text.gcode");
        EXPECT_EQ(written.find("G20"), std::string::npos);
        // The written file without its tool-change block, against the three inch files.
        const std::size_t from = written.rfind('\n', written.find("#####Tool change")) + 1;
        const std::size_t to = written.find(std::string(p.toolchange) + "\n", from) + p.toolchange.size() + 1;
        const gcode::Job fitted{{}, {{gcode::Slot::main, {}, written.substr(0, from) + written.substr(to)}}};
        const gcode::Job inputs{{}, {{gcode::Slot::main, folder / "text.ngc", {}},
                                     {gcode::Slot::vclean, folder / "text_v_clean.ngc", {}},
                                     {gcode::Slot::clean, folder / "text_clean.ngc", {}}}};
        expect_same_moves(read(inputs), read(fitted));
    }
}

}  // namespace
}  // namespace ketrun
