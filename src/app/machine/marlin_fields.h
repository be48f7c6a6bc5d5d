// The Machine Profile dialog's motion settings for Marlin 2: the values of
// its M503 report the time is planned with (M92, M203, M201, M204, M205), as
// fields under Marlin's own commands and letters, filled by hand or read from
// the report pasted into its box. All empty: no Marlin settings, and the time
// is the length at the feed; an empty field is Marlin's default. A jerk field
// filled means a build with classic jerk, which then stands instead of the
// junction deviation. A note under the fields says what the time will use.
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

class MarlinFields : public QGroupBox {
    Q_OBJECT

public:
    explicit MarlinFields(const std::optional<gcode::MarlinSettings>& marlin, QWidget* parent = nullptr);

    // Shows the values, or empties every field for nothing.
    void show_marlin(const std::optional<gcode::MarlinSettings>& marlin);

    // The settings the fields hold; nothing when every field is empty. A bad
    // value is a line in `problems` and its field marked.
    std::optional<gcode::MarlinSettings> read(QStringList& problems);

    // The Read button: the fields take the pasted report's settings, or
    // nothing when any of its values is bad; the label under the box names
    // the lines that were not taken.
    void read_report();
    // The Clear button: no Marlin settings.
    void clear();

private:
    QWidget* create_fields();
    QWidget* create_report_box();
    // The note and the jerk fields' placeholders, as the user types.
    void follow_the_fields();

    std::array<QLineEdit*, 18> fields_{};  // the order of marlin_field()
    QPlainTextEdit* report_ = nullptr;
    QLabel* report_result_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace ketrun
