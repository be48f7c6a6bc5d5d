// The small dialog that changes the tool a piece is carved with in the
// preview: its shape, a V-bit's angle, and its diameter in millimetres.
#pragma once

#include "carving/tool.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

namespace ketrun::preview {

class ToolDialog : public QDialog {
    Q_OBJECT

public:
    // `piece` names the piece in the title ("MAIN").
    ToolDialog(const QString& piece, const carving::Tool& tool, QWidget* parent = nullptr);

    carving::Tool tool() const;

private:
    void shape_changed();

    QComboBox* shape_;
    QDoubleSpinBox* angle_;
    QDoubleSpinBox* diameter_;
};

}  // namespace ketrun::preview
