/*
 * Rewrites the separators of file paths for display, alone or inside a message, by plain text
 * replacement.
 */
#include "widgets/shown_paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ketrun {

QString shown_path(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString with_shown_folders(QString text, const QStringList& files)
{
    QStringList folders;
    // A bare name such as "text.ngc" has the path "." and is skipped; a root such as "C:/" already
    // ends in its slash.
    for (const QString& file : files)
        if (const QString folder = QDir::fromNativeSeparators(QFileInfo(file).path()); folder != u'.')
            folders << (folder.endsWith(u'/') ? folder : folder + u'/');
    // The longest first, so that a folder inside another is written whole.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders)
        text.replace(folder, shown_path(folder));
    return text;
}

}  // namespace ketrun
