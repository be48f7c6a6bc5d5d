// Opens the preview of one big job offscreen, as the main window would, and
// measures: the time to the first complete picture, the event loop's longest
// pause while the job is read, the frame times over a scripted pan and zoom,
// the time to the sharp picture once the input stops, the reader alone, and
// the program's peak memory. It prints them as a header line and a line of
// numbers, and judges nothing.
//
//   preview_bench FILE [FRAMES]      (run with QT_QPA_PLATFORM=offscreen)
//
// Two more modes measure the Carved view. With --carved, FILE is opened in
// the Carved view: the time from the end of the read to the sharp carved
// surface, the event loop's longest pause meanwhile, and peak memory. With
// --sample, a MAIN, V-CLEAN and CLEAN joined job is read and shown in the
// Carved view: the time to its sharp surface, after the read; SHOT, when
// given, is where a picture of the window is saved.
//
//   preview_bench --carved FILE
//   preview_bench --sample MAIN VCLEAN CLEAN [SHOT]
#include "app/preview/camera.h"
#include "app/preview/preview_canvas.h"
#include "app/preview/preview_window.h"
#include "app/preview/show_preview.h"
#include "gcode/job_reader.h"
#include "processing/run_jobs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using ketrun::preview::PreviewCanvas;
using ketrun::preview::PreviewWindow;

constexpr QSize window_size(1200, 760);
constexpr int input_interval_ms = 16;  // input at 60 events a second

double ms(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e6; }

// The CPU time of every thread of the program so far: beside the wall time,
// it shows how much of a phase went to waiting for a busy machine.
double cpu_ms() { return static_cast<double>(std::clock()) * 1000 / CLOCKS_PER_SEC; }

// Runs the event loop, sleeping while it has nothing to do, until `done`
// holds; false after `limit_ms`.
bool run_until(const std::function<bool()>& done, int limit_ms = 600'000)
{
    QTimer wake;  // looks at `done` now and then, whatever else happens
    wake.start(2);
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void run_for(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    run_until([&clock, milliseconds] { return clock.elapsed() >= milliseconds; });
}

double peak_mib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// The longest time the event loop went without running a 5 ms timer, while it runs.
class PauseMeter {
public:
    PauseMeter()
    {
        beat_.setInterval(5);
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, ms(since_) - 5);
            since_.restart();
        });
        since_.start();
        beat_.start();
    }
    double stop()
    {
        beat_.stop();
        return longest_;
    }

private:
    QTimer beat_;
    QElapsedTimer since_;
    double longest_ = 0;
};

// One step of the pan and zoom: a wheel notch in or out, or a drag.
void input(PreviewCanvas* canvas, int step, int steps)
{
    const QPointF at(canvas->width() * (0.3 + 0.4 * (step % 7) / 6.0), canvas->height() * (0.3 + 0.4 * (step % 5) / 4.0));
    const int phase = step * 3 / steps;  // zoom in, pan, zoom out
    if (phase == 1) {
        const QPointF to = at + QPointF(12, -8);
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, to, canvas->mapToGlobal(to), Qt::LeftButton, {}, {});
        QApplication::sendEvent(canvas, &press);
        QApplication::sendEvent(canvas, &move);
        QApplication::sendEvent(canvas, &release);
        return;
    }
    const int notch = phase == 0 ? 120 : -120;
    QWheelEvent wheel(at, canvas->mapToGlobal(at), {}, {0, notch}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
}

struct NoMoves : ketrun::gcode::MoveSink {
    void move(const ketrun::gcode::Move&) override {}
};

// Opens the preview of `snapshot` in the Carved view as the main window
// would; null when the job isn't read.
PreviewWindow* open_carved(QWidget& main_window, const ketrun::RunSnapshot& snapshot, double& read_ms, double& carved_ms,
                           double& longest_pause)
{
    QElapsedTimer clock;
    clock.start();
    ketrun::show_preview(&main_window, snapshot);
    auto* window = main_window.findChild<PreviewWindow*>();
    window->resize(window_size);
    auto* canvas = window->findChild<PreviewCanvas*>(QStringLiteral("canvas"));
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Carved"))
            action->trigger();
    if (!run_until([window] { return window->loaded() != nullptr; }))
        return nullptr;
    read_ms = ms(clock);
    clock.restart();
    PauseMeter pauses;
    run_until([canvas] { return canvas->surface_is_current(); });
    carved_ms = ms(clock);
    longest_pause = pauses.stop();
    return window;
}

int carved(const char* file)
{
    QWidget main_window;
    main_window.show();
    ketrun::RunSnapshot snapshot;
    snapshot.main = file;
    double read_ms = 0, carved_ms = 0, pause_ms = 0;
    PreviewWindow* window = open_carved(main_window, snapshot, read_ms, carved_ms, pause_ms);
    if (!window) {
        std::fprintf(stderr, "preview_bench: the job wasn't read\n");
        return 1;
    }
    const auto& surface = window->findChild<PreviewCanvas*>(QStringLiteral("canvas"))->surface();
    std::printf("carved_read_ms carved_ms carved_pause_ms carved_map_pixels carved_store_mib carved_peak_mib\n");
    std::printf("%.0f %.0f %.1f %llu %.1f %.1f\n", read_ms, carved_ms, pause_ms,
                static_cast<unsigned long long>(surface.map ? surface.map->grid().pixels() : 0),
                window->loaded()->scene.moves.memory_bytes() / 1048576.0, peak_mib());
    return 0;
}

int sample(char** files, const char* shot)
{
    QWidget main_window;
    main_window.show();
    ketrun::RunSnapshot snapshot;
    snapshot.main = files[0];
    snapshot.vclean = files[1];
    snapshot.clean = files[2];
    double read_ms = 0, carved_ms = 0, pause_ms = 0;
    PreviewWindow* window = open_carved(main_window, snapshot, read_ms, carved_ms, pause_ms);
    if (!window) {
        std::fprintf(stderr, "preview_bench: the sample wasn't read\n");
        return 1;
    }
    if (shot) {  // the surface itself, without the paths over it
        if (auto* paths = window->findChild<QCheckBox*>(QStringLiteral("Paths on carving")))
            paths->click();
        window->raise();
        run_for(300);
        if (!window->grab().save(QString::fromLocal8Bit(shot)))
            std::fprintf(stderr, "preview_bench: couldn't save %s\n", shot);
    }
    std::printf("sample_read_ms sample_carved_ms\n%.1f %.1f\n", read_ms, carved_ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--carved")
        return carved(argv[2]);
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--sample")
        return sample(argv + 2, argc == 6 ? argv[5] : nullptr);
    if (argc < 2) {
        std::fprintf(stderr, "usage: preview_bench FILE [FRAMES] | --carved FILE | --sample MAIN VCLEAN CLEAN [SHOT]\n");
        return 2;
    }
    const int frames = argc > 2 ? std::max(std::stoi(argv[2]), 3) : 60;
    QWidget main_window;
    main_window.show();
    ketrun::RunSnapshot snapshot;
    snapshot.main = argv[1];

    QElapsedTimer clock;
    clock.start();
    const double cpu_at_start = cpu_ms();
    PauseMeter pauses;
    ketrun::show_preview(&main_window, snapshot);
    auto* window = main_window.findChild<PreviewWindow*>();
    window->resize(window_size);
    auto* canvas = window->findChild<PreviewCanvas*>(QStringLiteral("canvas"));
    if (!run_until([window] { return window->loaded() != nullptr; })) {
        std::fprintf(stderr, "preview_bench: the job wasn't read\n");
        return 1;
    }
    const double read_ms = ms(clock);
    const double read_cpu_ms = cpu_ms() - cpu_at_start;
    const double longest_pause = pauses.stop();
    run_until([canvas] { return canvas->picture_is_current(); });
    const double first_picture_ms = ms(clock);
    const double first_picture_cpu_ms = cpu_ms() - cpu_at_start;

    std::vector<double> frame_ms;
    for (int step = 0; step < frames; ++step) {
        QElapsedTimer frame;
        frame.start();
        input(canvas, step, frames);
        canvas->repaint();
        frame_ms.push_back(ms(frame));
        run_for(input_interval_ms);
    }
    clock.restart();
    run_until([canvas] { return canvas->picture_is_current(); });
    const double sharp_ms = ms(clock);

    NoMoves nothing;
    clock.restart();
    const double cpu_at_reader = cpu_ms();
    ketrun::gcode::read_job(ketrun::run_jobs(snapshot).front(), nothing);
    const double reader_ms = ms(clock);
    const double reader_cpu_ms = cpu_ms() - cpu_at_reader;

    // One line of figures, named by the header line before it; the script
    // gathers the lines of several runs.
    const auto& store = window->loaded()->scene.moves;
    std::printf("points store_mib first_ms first_cpu_ms read_ms read_cpu_ms draw_ms reader_ms reader_cpu_ms "
                "pause_ms frame_median_ms frame_p95_ms frame_max_ms sharp_ms peak_mib\n");
    std::printf("%zu %.1f %.0f %.0f %.0f %.0f %.0f %.0f %.0f %.1f %.2f %.2f %.2f %.0f %.1f\n", store.size(),
                store.memory_bytes() / 1048576.0, first_picture_ms, first_picture_cpu_ms, read_ms, read_cpu_ms,
                first_picture_ms - read_ms, reader_ms, reader_cpu_ms, longest_pause, percentile(frame_ms, 0.5),
                percentile(frame_ms, 0.95), percentile(frame_ms, 1.0), sharp_ms, peak_mib());
    return 0;
}
