// Small widgets the Machine Profile dialog's parts share.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace ketrun {

// A button beside the fields (Read, Clear), named for tests and screen
// readers; Enter in a field still means OK, not this button.
QPushButton* field_button(const QString& name, const QString& text, const QString& said, QWidget* parent);

// A label of plain text that wraps, for the notes under the fields.
QLabel* plain_label(const QString& name, QWidget* parent);

}  // namespace ketrun
