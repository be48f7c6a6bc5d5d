// The "Error!" window and the way every command reports a failure.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ketrun {

// Opens the error window showing `msg`: a separate window, not modal, that
// deletes itself when closed. Returns the shown window.
QWidget* popup(const QString& msg);

// Runs `command`. A failure (any std::exception) is written on standard error
// and shown in the error window, where the folders of `files` (those the
// failure may name) are written the system's way; what the command did
// before it stays done.
void run_command(const std::function<void()>& command, const QStringList& files = {});

}  // namespace ketrun
