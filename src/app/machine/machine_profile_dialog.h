// The "Machine Profile" dialog: "None" and every machine profile, one line
// each on what it sets, the current one selected; under the list the
// machine's body: the tool change and the motion settings, Klipper's or
// Marlin's own while its planner is the chosen profile's, the Grbl-style ones
// otherwise. It only chooses;
// the main window applies the choice (its Change... commands, the Machine
// section of Ketrun.ini, the status bar, what Start reads).
#pragma once

#include "gcode/machine_body.h"
#include "gcode/machine_profile.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;
class QListWidget;

namespace ketrun {

class KlipperFields;
class MarlinFields;
class MotionFields;
class ToolChangeFields;

struct MachineChoice {
    const gcode::MachineProfile* profile = nullptr;  // nullptr: None
    gcode::MachineBody body;
    friend bool operator==(const MachineChoice&, const MachineChoice&) = default;
};

class MachineProfileDialog : public QDialog {
    Q_OBJECT

public:
    // `current`: the profile in use, nullptr for None; `body`: the one in use.
    explicit MachineProfileDialog(const gcode::MachineProfile* current, const gcode::MachineBody& body = {},
                                  QWidget* parent = nullptr);

    // The profile selected in the list; nullptr for None.
    const gcode::MachineProfile* chosen() const;
    // The profile selected and the body as OK took it from the fields (the
    // body the dialog opened with until then).
    MachineChoice choice() const;

    // Closes the dialog only when every field shown holds a good value;
    // otherwise the bad fields are marked and a message under them says why.
    // Only the motion settings shown are taken: Klipper's with Klipper
    // selected, Marlin's with Marlin, the others kept as the dialog opened
    // with them.
    void accept() override;

    // Opens the dialog modally. Returns the profile and the body chosen, or
    // nothing when the dialog was cancelled.
    static std::optional<MachineChoice> choose(const gcode::MachineProfile* current, const gcode::MachineBody& body,
                                               QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    // Shows the motion settings the selected profile's planner uses.
    void show_motion_part();
    // The chosen profile's planner; approximate for None.
    gcode::Planner chosen_planner() const;
    // Grows the dialog to the height its wrapped texts need at its width, as
    // far as the screen allows: a window's layout doesn't, and squeezes the
    // fields instead.
    void fit_height();

    QListWidget* list_;
    ToolChangeFields* toolchange_;
    MotionFields* motion_;
    KlipperFields* klipper_;
    MarlinFields* marlin_;
    QLabel* problems_;
    gcode::MachineBody body_;
};

// "Machine: Grbl 1.1", or "Machine: None", for the main window's status bar.
QString machine_status_text(const gcode::MachineProfile* profile);

}  // namespace ketrun
