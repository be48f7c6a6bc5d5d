// The legend: a colour for each piece of the job, shaded from its shallowest
// cut to its deepest, and the rapids; each entry switches its paths on and
// off. Each piece shows the tool the Carved view cuts it with, a button that
// asks to change it; a last entry switches the paths over the carving. The
// entries wrap onto more rows in a narrow window, a piece with its tool.
#pragma once

#include "app/preview/switches.h"
#include "carving/tool.h"
#include "gcode/job.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QToolButton;

namespace ketrun::preview {

class Legend : public QWidget {
    Q_OBJECT

public:
    explicit Legend(QWidget* parent = nullptr);

    // One entry for each slot in `piece_slots` (the tool-change block has
    // none: it only moves), then the rapids. Switches already set stay.
    void show_pieces(const std::vector<gcode::Slot>& piece_slots);
    // The tools by piece, on their buttons ("V-bit 60°, 12.7 mm").
    void show_tools(const std::vector<carving::Tool>& piece_tools);
    const Switches& switches() const noexcept { return switches_; }

signals:
    void switches_changed(const ketrun::preview::Switches& switches);
    void tool_clicked(int piece);  // its button was pressed: the user wants to change the tool

private:
    QCheckBox* add_entry(const QString& text, const QIcon& icon, bool checked);
    QCheckBox* add_piece_entry(int piece, gcode::Slot slot);
    QToolButton* tool_button(int piece, gcode::Slot slot);

    class FlowLayout* entries_;
    Switches switches_;
    std::vector<QToolButton*> tool_buttons_;  // by piece; null for a piece without one
};

}  // namespace ketrun::preview
