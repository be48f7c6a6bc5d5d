// What the preview tests share: jobs given as text, the two-square job, and
// looking for a colour in a drawing.
#pragma once

#include "app/preview/loaded_job.h"
#include "gcode/job.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace preview_test {

using ketrun::gcode::Job;
using ketrun::gcode::Slot;

// A job whose pieces are given as G-code text.
inline Job text_job(std::initializer_list<std::pair<Slot, std::string>> pieces)
{
    Job job;
    for (const auto& [slot, text] : pieces)
        job.pieces.push_back({slot, {}, text});
    return job;
}

inline std::shared_ptr<ketrun::preview::LoadedJob> load(const Job& job)
{
    auto loaded = ketrun::preview::load_job(job);
    if (!loaded)
        qFatal("The job's reading was cancelled");
    return loaded;
}

// A 10 mm square cut at Z -1 from X0 Y0, then a rapid to X20 Y20.
inline const std::string main_square = "G21 G90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F300\n"
                                       "G1 X10\nG1 Y10\nG1 X0\nG1 Y0\nG0 Z5\nG0 X20 Y20\n";
// A 10 mm square cut at Z -2 from X20 Y20.
inline const std::string clean_square = "G1 Z-2 F300\nG1 X30\nG1 Y30\nG1 X20\nG1 Y20\nG0 Z5\n";

inline Job two_squares() { return text_job({{Slot::main, main_square}, {Slot::clean, clean_square}}); }

// Whether a pixel within `radius` of `at` has exactly `colour`.
inline bool colour_near(const QImage& image, QPointF at, QRgb colour, int radius = 1)
{
    const int x = static_cast<int>(at.x()), y = static_cast<int>(at.y());
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (image.valid(x + dx, y + dy) && (image.pixel(x + dx, y + dy) | 0xff000000u) == (colour | 0xff000000u))
                return true;
    return false;
}

// Deletes the top-level windows a test left open and names them: a test's
// cleanup() fails when there are any.
inline QStringList close_left_windows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        left << window->windowTitle();
        delete window;
    }
    return left;
}

inline bool write_file(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace preview_test
