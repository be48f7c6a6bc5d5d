// Paths as the system shows them: on Windows with backslashes
// ("C:\F-Engrave jobs\Ko sign\text.ngc", as every Windows program shows
// them), elsewhere as they are. Only what the windows show; files and
// Ketrun.ini keep the paths as they were given.
#pragma once

#include <QString>
#include <QStringList>

namespace ketrun {

QString shown_path(const QString& path);

// `text` (a message of the core, which names files as they were given) with
// each of the folders of `files` written the system's way wherever it
// stands in front of a name.
QString with_shown_folders(QString text, const QStringList& files);

}  // namespace ketrun
