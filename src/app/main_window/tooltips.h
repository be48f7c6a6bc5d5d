// The hover help of the main window's controls.
#pragma once

class QWidget;

namespace ketrun {

// Attaches a ToolTip to each of the fifteen controls of `window` that have
// one, found by their object names.
void attach_tooltips(QWidget& window);

}  // namespace ketrun
