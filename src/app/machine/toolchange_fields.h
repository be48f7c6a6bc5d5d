// The Machine Profile dialog's "Tool change" part: the height the tool is
// changed at and the touch plate's thickness. The plate's field is open only
// for a profile whose firmware can probe from a file; otherwise a note under
// it says why.
#pragma once

#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"

#include <QGroupBox>
#include <QStringList>

class QLabel;
class QLineEdit;

namespace ketrun {

class ToolChangeFields : public QGroupBox {
    Q_OBJECT

public:
    explicit ToolChangeFields(const gcode::MachineBody& body, QWidget* parent = nullptr);

    // Opens or closes the plate's field for `profile` (nullptr: None), its
    // tooltip saying why.
    void set_profile(const gcode::MachineProfile* profile);

    // Sets the height and the plate of `body` from the fields; a bad value is
    // a line in `problems` and its field marked. A closed plate field keeps
    // the plate it opened with when its text is bad: it can't be corrected.
    void read(gcode::MachineBody& body, QStringList& problems);

private:
    QLineEdit* height_;
    QLineEdit* plate_;
    QLabel* plate_note_;
    double plate_at_start_;
};

// Why a touch plate does nothing for `profile`; empty where it is used.
QString touch_plate_unused(const gcode::MachineProfile* profile);

}  // namespace ketrun
