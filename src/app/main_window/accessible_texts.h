// What a screen reader says for the rows of the main window. The buttons of
// a kind look alike ("Select...", "Change..."), so each gets a name of its
// own; the row's value is in its display's name and in its button's
// description, so the row is read as one thing wherever the reader stands.
#pragma once

#include <QString>

class QAbstractButton;
class QLabel;

namespace ketrun {

// `slot` as in its caption ("MAIN"); `file` is its path, empty while unset.
void describe_file_row(QAbstractButton& button, QLabel& display, const QString& slot, const QString& file);

// `setting` in words ("file extension"); `value` as shown.
void describe_setting_row(QAbstractButton& button, QLabel& display, const QString& setting, const QString& value);

}  // namespace ketrun
