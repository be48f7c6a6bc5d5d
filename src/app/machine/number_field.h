// The Machine Profile dialog's number fields: a line edit named for screen
// readers, read with one of the core's parse functions when OK is pressed. A
// value that doesn't parse marks its field until the field is edited.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QLineEdit;
class QWidget;

namespace ketrun {

using ParseNumber = std::optional<double> (*)(std::string_view text, std::string& why);

// `name` is the object name (the Ketrun.ini key); `said` what a screen reader
// says and what a problem is named by: "X max rate (mm/min)".
QLineEdit* number_field(const QString& name, const QString& said, QWidget* parent);

// Shows `value` as Ketrun.ini stores it: "40", "0.02".
void show_number(QLineEdit& field, double value);

// The field's value, or nothing with the field marked and "<said>: '<text>'
// is <why>" in `problem`.
std::optional<double> read_number(QLineEdit& field, ParseNumber parse, QString& problem);

// Marks the field as holding a bad value, `why` in its description.
void mark_bad(QLineEdit& field, const QString& why);
void unmark(QLineEdit& field);
bool is_marked(const QLineEdit& field);

}  // namespace ketrun
