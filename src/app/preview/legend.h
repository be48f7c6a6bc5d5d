// The legend: a colour for each piece of the job, shaded from its shallowest
// cut to its deepest, and the rapids; each entry switches its paths on and off.
#pragma once

#include "app/preview/switches.h"
#include "gcode/job.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QHBoxLayout;

namespace ketrun::preview {

class Legend : public QWidget {
    Q_OBJECT

public:
    explicit Legend(QWidget* parent = nullptr);

    // One entry for each slot in `piece_slots` (the tool-change block has
    // none: it only moves), then the rapids. Switches already set stay.
    void show_pieces(const std::vector<gcode::Slot>& piece_slots);
    const Switches& switches() const noexcept { return switches_; }

signals:
    void switches_changed(const ketrun::preview::Switches& switches);

private:
    QCheckBox* add_entry(const QString& text, const QIcon& icon, bool checked);

    QHBoxLayout* entries_;
    Switches switches_;
};

}  // namespace ketrun::preview
