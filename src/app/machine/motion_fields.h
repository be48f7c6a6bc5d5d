// The Machine Profile dialog's "Motion settings" part: the eight values the
// time is planned with, as fields, filled by hand or read from Grbl's `$$`
// report pasted into its box. All empty: no motion settings, and the time is
// the length at the feed.
#pragma once

#include "gcode/machine_body.h"

#include <QGroupBox>
#include <QStringList>

#include <array>
#include <optional>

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
    QWidget* create_report_box();
    gcode::MotionSettings base_for_report(bool& every_field_set) const;

    std::array<QLineEdit*, 8> fields_{};  // the order of motion_setting()
    QPlainTextEdit* report_ = nullptr;
    QLabel* report_result_ = nullptr;
};

}  // namespace ketrun
