// The Machine Profile dialog's motion settings for Klipper: the values of its
// printer.cfg the time is planned with ([printer] and [gcode_arcs]), as
// fields under Klipper's own names, filled by hand or read from printer.cfg
// (or the part of it) pasted into its box. All empty: no Klipper settings,
// and the time is the length at the feed. max_velocity and max_accel are
// needed; an empty other field is Klipper's default, an empty Z limit the
// X/Y one, as in printer.cfg. A note under the fields says what the time
// will use.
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

class KlipperFields : public QGroupBox {
    Q_OBJECT

public:
    explicit KlipperFields(const std::optional<gcode::KlipperSettings>& klipper, QWidget* parent = nullptr);

    // Shows the values, or empties every field for nothing.
    void show_klipper(const std::optional<gcode::KlipperSettings>& klipper);

    // The settings the fields hold; nothing when every field is empty. A bad
    // or missing value is a line in `problems` and its field marked.
    std::optional<gcode::KlipperSettings> read(QStringList& problems);

    // The Read button: the fields take the pasted printer.cfg's settings, or
    // nothing when any of its values is bad; the label under the box names
    // the lines that were not taken.
    void read_config();
    // The Clear button: no Klipper settings.
    void clear();

private:
    QWidget* create_fields();
    QWidget* create_config_box();
    void show_what_the_time_uses();

    std::array<QLineEdit*, 7> fields_{};  // the order of klipper_field()
    QPlainTextEdit* config_ = nullptr;
    QLabel* config_result_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace ketrun
