// From the window's texts to what the core takes: user texts in the system's
// encoding, paths without a narrow encoding on Windows.
#pragma once

#include <QFile>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

namespace ketrun {

inline std::string to_local(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

inline QString from_local(std::string_view text)
{
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::filesystem::path to_path(const QString& text)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(text.toStdU16String());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

}  // namespace ketrun
