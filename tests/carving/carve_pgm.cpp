// Carves a job into a PGM as the command line will (carve_job, write_pgm),
// and prints what each step took: the reading, the carving on the grid at
// the resolution asked and on a grid sized for a window, and the memory of
// the moves. It judges nothing.
//
//   carve_pgm [--resolution MM] [--window WxH] [--runs N] [--threads N] OUT.pgm FILE...
//
// The FILEs are the job's MAIN, V-CLEAN and CLEAN, in that order.
#include "carving/carve_job.h"
#include "carving/carved_moves.h"
#include "carving/carver.h"
#include "carving/pgm.h"
#include "gcode/job_reader.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ketrun;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Timing {
    // The start values lie above any time a run can take, so the first run replaces both. Each
    // minimum is kept on its own, so the two may come from different runs.
    double wall = 1e300, cpu = 1e300;  // seconds, the best of the runs
};

// `runs` carvings of `grid`: the shortest wall time and the least processor
// time (all threads), which other work on the machine disturbs less.
Timing time_carving(const carving::CarvedMoves& moves, const std::vector<carving::Tool>& tools, const carving::Grid& grid,
                    int runs, unsigned threads, carving::DepthMap& map)
{
    Timing best;
    for (int run = 0; run < runs; ++run) {
        // Built before the clocks start, so making the map is not counted, and no run carves into
        // the result of the one before. The caller is left with the last run's map.
        map = carving::DepthMap(grid);
        const auto start = Clock::now();
        // Processor time adds up over threads: four threads busy for 0.5 s each give 2 s here
        // against 0.5 s of wall time.
        const std::clock_t cpu = std::clock();
        carving::carve(moves, tools, map, nullptr, threads);
        best.cpu = std::min(best.cpu, static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
        best.wall = std::min(best.wall, seconds_since(start));
    }
    return best;
}

int usage()
{
    std::fputs("usage: carve_pgm [--resolution MM] [--window WxH] [--runs N] [--threads N] OUT.pgm FILE...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    double resolution = carving::default_resolution;
    unsigned window_width = 1000, window_height = 800;
    int runs = 5;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    int arg = 1;
    // Options come in pairs, and arg + 1 < argc keeps argv[arg + 1] in range. The loop leaves arg
    // at the output path. An option left last without a value ends it too, and the count below
    // then leads to the usage text.
    for (; arg + 1 < argc && std::string_view(argv[arg]).starts_with("--"); arg += 2) {
        const std::string_view option = argv[arg], value = argv[arg + 1];
        if (option == "--resolution")
            resolution = std::stod(std::string(value));
        else if (option == "--window" && value.find('x') != std::string_view::npos) {
            // For 640x480 the x is at 3, so characters 0 to 2 give the width 640 and those from 4
            // on the height 480. A value without an x falls through to usage().
            window_width = static_cast<unsigned>(std::stoul(std::string(value.substr(0, value.find('x')))));
            window_height = static_cast<unsigned>(std::stoul(std::string(value.substr(value.find('x') + 1))));
        } else if (option == "--runs")
            runs = std::max(1, std::stoi(std::string(value)));
        else if (option == "--threads")
            threads = static_cast<unsigned>(std::max(1, std::stoi(std::string(value))));
        else
            return usage();
    }
    // The output and one to three FILEs must remain. The upper limit also keeps the index into the
    // three slots below in range.
    if (argc - arg < 2 || argc - arg > 4)
        return usage();
    const std::filesystem::path output = argv[arg];
    gcode::Job job;
    const gcode::Slot slots[] = {gcode::Slot::main, gcode::Slot::vclean, gcode::Slot::clean};
    for (int i = arg + 1; i < argc; ++i)
        job.pieces.push_back({slots[i - arg - 1], argv[i], {}});

    try {
        auto start = Clock::now();
        // The collector fills moves as read_job goes through the job, and both timed carvings use
        // this one store, so parsing is counted under reading alone.
        carving::CarvedMoves moves;
        carving::CarvedMovesCollector collector(moves);
        gcode::read_job(job, collector);
        const double reading = seconds_since(start);
        const carving::PieceTools tools = carving::choose_piece_tools(job, {});
        const gcode::Bounds extent = moves.cut_extent(tools.tools);
        std::printf("job               %llu feed moves, %llu below Z 0, %zu records\n",
                    static_cast<unsigned long long>(moves.feed_moves()), static_cast<unsigned long long>(moves.kept_moves()),
                    moves.size());
        std::printf("moves' memory     %.1f MiB, %.1f bytes a kept move\n", moves.memory_bytes() / 1048576.0,
                    moves.kept_moves() ? static_cast<double>(moves.memory_bytes()) / static_cast<double>(moves.kept_moves()) : 0.0);
        std::printf("cut extent        X %.3f..%.3f  Y %.3f..%.3f  Z down to %.4f mm\n", extent.min.x, extent.max.x,
                    extent.min.y, extent.max.y, extent.min.z);
        std::printf("reading           %.3f s\n", reading);

        carving::DepthMap map;
        const carving::Grid fine = carving::choose_grid(extent, resolution).grid;
        const Timing fine_s = time_carving(moves, tools.tools, fine, runs, threads, map);
        std::printf("carving at %g mm   %u x %u pixels, best of %d: %.3f s (%.3f s of processor, %u threads)\n", fine.pitch,
                    fine.width, fine.height, runs, fine_s.wall, fine_s.cpu, threads);
        // At 1e-6 mm a row of 1000 pixels would span only 0.001 mm, so for a job of ordinary size
        // the window's limits and not the resolution settle the pitch. The line printed below
        // shows the pitch the grid got.
        const carving::Grid window = carving::choose_grid(extent, 1e-6, window_width, window_height).grid;
        const Timing window_s = time_carving(moves, tools.tools, window, runs, threads, map);
        std::printf("carving at %.4g mm %u x %u pixels, best of %d: %.3f s (%.3f s of processor, %u threads)\n", window.pitch,
                    window.width, window.height, runs, window_s.wall, window_s.cpu, threads);

        // carve_job gets the job itself and not the moves read above, so its time is that of the
        // whole work. It is given neither the runs nor the threads, and the clock is read before
        // write_pgm, so writing the file is left out.
        start = Clock::now();
        const carving::CarveResult result = carving::carve_job(job, {}, resolution);
        const double whole = seconds_since(start);
        carving::write_pgm(result.map, output);
        for (const std::string& message : result.messages)
            std::printf("  %s\n", message.c_str());
        std::printf("carve_job         %.3f s in all; %s: %u x %u pixels, deepest %.4f mm, %.4f mm3 removed\n", whole,
                    output.string().c_str(), result.map.width(), result.map.height(), result.map.max_depth(),
                    result.map.volume());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
