// The Machine Profile dialog's "Motion settings" part: the values the time is
// planned with, as fields, filled by hand or read from Grbl's `$$` report
// pasted into its box. All empty: no motion settings, and the time is the
// length at the feed. The rates, accelerations and the two lengths go
// together; the steps per millimetre (all three or none) and the idle delay
// may be left empty. A note under the fields says what the time will use.
#pragma once

#include "gcode/machine_body.h"

#include <QGroupBox>
#include <QStringList>

#include <array>
#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace ketrun {

class MotionFields : public QGroupBox {
    Q_OBJECT

public:
    explicit MotionFields(const std::optional<gcode::MotionSettings>& motion, QWidget* parent = nullptr);

    // Shows the values, or empties every field for nothing.
    void show_motion(const std::optional<gcode::MotionSettings>& motion);

    // The settings the fields hold; nothing when every field is empty. A bad
    // or missing value is a line in `problems` and its field marked.
    std::optional<gcode::MotionSettings> read(QStringList& problems);

    // The Read button: the fields take the report's settings, the label
    // under the box names the lines that were not taken.
    void read_report();
    // The Clear button: no motion settings.
    void clear();

private:
    QWidget* create_fields();
    void lay_out_fields(QGridLayout& grid, QWidget* part);
    QWidget* create_report_box();
    gcode::MotionSettings base_for_report(bool& every_field_set) const;
    std::optional<std::array<double, 3>> read_steps(QStringList& problems);
    void show_what_the_time_uses();

    std::array<QLineEdit*, 12> fields_{};  // the order of motion_field()
    QPlainTextEdit* report_ = nullptr;
    QLabel* report_result_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace ketrun
