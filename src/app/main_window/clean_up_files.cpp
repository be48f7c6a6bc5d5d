#include "app/main_window/clean_up_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace ketrun {

namespace {

const QLatin1StringView vclean_mark("_v_clean");
const QLatin1StringView clean_mark("_clean");

struct NameParts {
    QString name;       // NAME
    QString extension;  // .EXT with its dot, or empty
};

// A leading dot belongs to the name: ".ngc" is a name without extension.
NameParts split(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(u'.');
    if (dot <= 0)
        return {file_name, QString()};
    return {file_name.left(dot), file_name.mid(dot)};
}

// The only file in `dir` but `main_name` whose name ends in `ending` and
// not in `unless` (when given); empty when there is none or more than one.
QString only_file_ending(const QDir& dir, const QString& main_name, const QString& ending,
                         const QString& unless = QString())
{
    QStringList found;
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (name != main_name && name.endsWith(ending) && (unless.isEmpty() || !name.endsWith(unless)))
            found << name;
    }
    return found.size() == 1 ? dir.filePath(found[0]) : QString();
}

QString existing_file(const QDir& dir, const QString& name)
{
    return QFileInfo(dir.filePath(name)).isFile() ? dir.filePath(name) : QString();
}

}  // namespace

JobPart part_by_name(const QString& file)
{
    const QString name = QFileInfo(file).fileName();
    if (name.contains(vclean_mark))
        return JobPart::vclean;
    return name.contains(clean_mark) ? JobPart::clean : JobPart::main;
}

CleanUpFiles clean_up_files_beside(const QString& main)
{
    const QFileInfo info(main);
    const QDir dir = info.dir();
    const auto [name, extension] = split(info.fileName());
    const QString vclean_ending = vclean_mark + extension;
    const QString clean_ending = clean_mark + extension;

    CleanUpFiles found{existing_file(dir, name + vclean_ending), existing_file(dir, name + clean_ending)};
    if (found.vclean.isEmpty())
        found.vclean = only_file_ending(dir, info.fileName(), vclean_ending);
    if (found.clean.isEmpty())
        found.clean = only_file_ending(dir, info.fileName(), clean_ending, vclean_ending);
    return found;
}

}  // namespace ketrun
