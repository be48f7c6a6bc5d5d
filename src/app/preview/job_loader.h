// Reads a job on a thread of its own, so that the window answers while a big
// job is read. The thread never touches a widget: what it makes arrives whole
// through the signals, in the window's thread, and only for the latest start.
#pragma once

#include "app/preview/loaded_job.h"
#include "gcode/job.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace ketrun::preview {

class JobLoader : public QObject {
    Q_OBJECT

public:
    explicit JobLoader(QObject* parent = nullptr);
    ~JobLoader() override;  // gives up the reading and waits for its thread

    // Starts reading `job`, giving up a reading in progress.
    void start(gcode::Job job);
    // Gives up the reading in progress; nothing more arrives from it, and what
    // it had read is dropped.
    void cancel();
    // Whether the thread of a reading, wanted or given up, still runs.
    bool working() const;

signals:
    void progressed(quint64 done, quint64 total);  // bytes
    void loaded(std::shared_ptr<const LoadedJob> job);
    void failed(const QString& reason);

private:
    void read(const gcode::Job& job, int generation);
    template <class Deliver>
    void post(int generation, Deliver deliver);

    std::unique_ptr<QThread> thread_;
    std::atomic<bool> stop_{false};  // tells the thread to give up
    int generation_ = 0;  // of the latest start; what an older one sends is dropped
};

}  // namespace ketrun::preview
