// The two windows of the Help menu: separate top-level windows, not modal,
// sized to their content, any number open at once. Each deletes itself when closed.
#pragma once

class QWidget;

namespace ketrun {

QWidget* Directions();
QWidget* About();

}  // namespace ketrun
