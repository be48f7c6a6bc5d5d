// Times one step of a run with a machine profile on a file, for
// bench/machines.sh: the plain copy (the comment rule alone, as without a
// profile), the copy fitted to a profile, or the check of a file. Prints the
// seconds and MB/s; peak memory is measured from outside.
//
//   machine_speed copy|fit|check PROFILE IN [OUT]
#include "files/file_handles.h"
#include "gcode/machine_check.h"
#include "processing/file_operations.h"
#include "processing/machine_fitter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace ketrun;
    if (argc < 4) {
        std::fprintf(stderr, "usage: machine_speed copy|fit|check PROFILE IN [OUT]\n");
        return 2;
    }
    const std::string_view step = argv[1];
    const gcode::MachineProfile* profile = gcode::find_machine_profile(argv[2]);
    const std::filesystem::path in_path = argv[3];
    if (!profile || (step != "check" && argc < 5)) {
        std::fprintf(stderr, "machine_speed: a profile and, to copy or fit, an output are needed\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t problems = 0;
    if (step == "check") {
        gcode::check_machine_file(*profile, in_path, argv[3], [&problems](const gcode::MachineProblem&) { ++problems; });
    } else {
        InputFile in(in_path);
        OutputFile out(argv[4], OutputFile::Mode::append);
        if (step == "fit") {
            MachineFitter fitter(*profile, profile->commentchar);
            fitter.copy(out, in, "MAIN", true);
        } else {
            write_converted(out, in, profile->commentchar);
        }
        out.close();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double mb = static_cast<double>(std::filesystem::file_size(in_path)) / 1e6;
    std::printf("%s %.3f s %.0f MB/s %llu problems\n", argv[1], seconds, mb / seconds,
                static_cast<unsigned long long>(problems));
    return 0;
}
