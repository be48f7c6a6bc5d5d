/*
 * Builds the screen reader's texts for a row, giving the same value to the display as its name and
 * to the button as its description.
 */
#include "app/main_window/accessible_texts.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>

namespace ketrun {

namespace {

// "MAIN file: sign.ngc": the name alone, the path is the description.
QString file_value(const QString& slot, const QString& file)
{
    const QString shown = file.isEmpty() ? QStringLiteral("none") : QFileInfo(file).fileName();
    return slot + QStringLiteral(" file: ") + shown;
}

QString setting_value(const QString& setting, const QString& value)
{
    // Raises the first letter only: "file extension" with "ngc" becomes "File extension: ngc".
    const QString words = setting.left(1).toUpper() + setting.mid(1);
    return words + QStringLiteral(": ") + (value.isEmpty() ? QStringLiteral("none") : value);
}

}  // namespace

void describe_file_row(QAbstractButton& button, QLabel& display, const QString& slot, const QString& file)
{
    const QString value = file_value(slot, file);
    button.setAccessibleName(QStringLiteral("Select ") + slot + QStringLiteral(" file"));
    button.setAccessibleDescription(value);
    display.setAccessibleName(value);
    // The full path tells apart files of the same name in different folders; it is empty while no
    // file is set.
    display.setAccessibleDescription(file);
}

void describe_setting_row(QAbstractButton& button, QLabel& display, const QString& setting, const QString& value)
{
    const QString said = setting_value(setting, value);
    button.setAccessibleName(QStringLiteral("Change ") + setting);
    button.setAccessibleDescription(said);
    display.setAccessibleName(said);
}

}  // namespace ketrun
