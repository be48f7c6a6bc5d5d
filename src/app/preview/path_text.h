// A path as the window shows it, without a narrow encoding on Windows.
#pragma once

#include <QFile>
#include <QString>

#include <filesystem>

namespace ketrun::preview {

inline QString path_text(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

}  // namespace ketrun::preview
