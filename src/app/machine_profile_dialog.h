// The "Machine Profile" dialog: "None" and every machine profile, one line
// each on what it sets, the current one selected. It only chooses; the main
// window applies the choice (its Change... commands, the Machine section of
// Ketrun.ini, the status bar).
#pragma once

#include "gcode/machine_profile.h"

#include <QDialog>
#include <QString>

#include <optional>

class QListWidget;

namespace ketrun {

class MachineProfileDialog : public QDialog {
    Q_OBJECT

public:
    // `current`: the profile in use, nullptr for None.
    explicit MachineProfileDialog(const gcode::MachineProfile* current, QWidget* parent = nullptr);

    // The profile selected in the list; nullptr for None.
    const gcode::MachineProfile* chosen() const;

    // Opens the dialog modally. Returns the profile chosen (nullptr for
    // None), or nothing when the dialog was cancelled.
    static std::optional<const gcode::MachineProfile*> choose(const gcode::MachineProfile* current,
                                                              QWidget* parent = nullptr);

private:
    QListWidget* list_;
};

// "Machine: Grbl 1.1", or "Machine: None", for the main window's status bar.
QString machine_status_text(const gcode::MachineProfile* profile);

}  // namespace ketrun
