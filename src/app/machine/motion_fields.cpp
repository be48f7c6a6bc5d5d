/*
 * Shows, checks and collects the planner's motion settings through twelve line edits, addressed by
 * one index shared by motion_field() and fields_. Values come in by show_motion(), by typing, or
 * from a pasted report, which read_report() lays over the present fields and hands to
 * show_motion(). They go out by read(), which marks bad fields and adds to the caller's problem
 * list. A change of text also reruns show_what_the_time_uses(), which applies the same all-or-none
 * rules but marks nothing. The widgets must exist before show_motion() runs, so the constructor
 * builds first and fills last.
 */
#include "app/machine/motion_fields.h"

#include "app/machine/field_widgets.h"

#include "app/machine/number_field.h"
#include "gcode/motion_report.h"
#include "settings/machine_body_setting.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <span>
#include <string>

namespace ketrun {

namespace {

// The fields: max rate X, Y, Z, acceleration X, Y, Z, junction deviation, arc
// tolerance (needed, all or none), then steps per millimetre X, Y, Z and the
// idle delay (each may be left empty).
constexpr std::size_t needed_fields = 8;
// Steps are fields 8 to 10 and the idle delay is 11. These numbers, the table in motion_field(),
// needed_setting() and the grid places in lay_out_fields() all depend on the same order, so a new
// or moved field must be changed in each of them.
constexpr std::size_t first_steps_field = 8;
constexpr std::size_t idle_delay_field = 11;

// Ties a field's name, texts and parser to its index. The note and the report's base take the
// parser from here, while read() and read_steps() name those of the idle delay and the steps
// themselves, so a different parser for these has to be set in both places.
struct MotionField {
    std::string_view key;  // in Ketrun.ini, also the field's object name
    QString said;
    QString help;
    ParseNumber parse;
};

const MotionField& motion_field(std::size_t index)
{
    // Built once, at the first call, so the references handed out stay valid. There is no range
    // check: the index must be below 12. Junction deviation borrows the touch plate's parser
    // because 0 is a usable value for it, unlike for the other lengths and rates.
    static const MotionField table[12] = {
        {max_rate_keys[0], QStringLiteral("X max rate (mm/min)"), QStringLiteral("Grbl's $110; also the rapid rate"),
         parse_positive},
        {max_rate_keys[1], QStringLiteral("Y max rate (mm/min)"), QStringLiteral("Grbl's $111; also the rapid rate"),
         parse_positive},
        {max_rate_keys[2], QStringLiteral("Z max rate (mm/min)"), QStringLiteral("Grbl's $112; also the rapid rate"),
         parse_positive},
        {acceleration_keys[0], QStringLiteral("X acceleration (mm/s²)"), QStringLiteral("Grbl's $120"), parse_positive},
        {acceleration_keys[1], QStringLiteral("Y acceleration (mm/s²)"), QStringLiteral("Grbl's $121"), parse_positive},
        {acceleration_keys[2], QStringLiteral("Z acceleration (mm/s²)"), QStringLiteral("Grbl's $122"), parse_positive},
        {junction_deviation_key, QStringLiteral("Junction deviation (mm)"),
         QStringLiteral("Grbl's $11: how fast corners are taken; 0 or more"), parse_touch_plate},
        {arc_tolerance_key, QStringLiteral("Arc tolerance (mm)"),
         QStringLiteral("Grbl's $12: how finely arcs are cut into lines"), parse_positive},
        {steps_per_mm_keys[0], QStringLiteral("X steps per mm"),
         QStringLiteral("Grbl's $100: the planner rounds every target to whole steps; may be empty"), parse_positive},
        {steps_per_mm_keys[1], QStringLiteral("Y steps per mm"), QStringLiteral("Grbl's $101; may be empty"),
         parse_positive},
        {steps_per_mm_keys[2], QStringLiteral("Z steps per mm"), QStringLiteral("Grbl's $102; may be empty"),
         parse_positive},
        {idle_delay_key, QStringLiteral("Idle delay (ms)"),
         QStringLiteral("Grbl's $1: the motors are held this long at each stop; 255 keeps them on without a delay; "
                        "may be empty"),
         parse_idle_delay},
    };
    return table[index];
}

// The value of a needed field in the settings.
double& needed_setting(gcode::MotionSettings& motion, std::size_t index)
{
    // Index 4, for example, is acceleration[1], the Y axis. Only 0 to 7 may be passed: anything
    // from 7 up ends at the arc tolerance without an error.
    if (index < 3)
        return motion.max_rate[index];
    if (index < 6)
        return motion.acceleration[index - 3];
    return index == 6 ? motion.junction_deviation : motion.arc_tolerance;
}

// The field's number, or nothing when it is empty or bad.
std::optional<double> value_of(const QLineEdit& field, ParseNumber parse)
{
    // The reason is thrown away and the field is not marked, unlike in read_number(), so this can
    // run at each keystroke without turning a half-typed number red.
    std::string why;
    return parse(field.text().trimmed().toStdString(), why);
}

// Blanks alone count as empty, in step with the trimming done before a value is parsed.
bool is_empty(const QLineEdit* field) { return field->text().trimmed().isEmpty(); }

}  // namespace

MotionFields::MotionFields(const std::optional<gcode::MotionSettings>& motion, QWidget* parent)
    : QGroupBox(QStringLiteral("Motion settings"), parent)
{
    setObjectName(QStringLiteral("motion_part"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(create_fields(), 0, 0);
    grid->addWidget(create_report_box(), 0, 1);
    // Extra width goes to the report's column; the number fields keep to what they need.
    grid->setColumnStretch(1, 1);
    report_result_ = new QLabel(this);
    report_result_->setObjectName(QStringLiteral("report_result"));
    // The label repeats lines of the pasted report, and with the default format text that looks
    // like markup would be rendered instead of shown as it is.
    report_result_->setTextFormat(Qt::PlainText);
    report_result_->setWordWrap(true);
    report_result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid->addWidget(report_result_, 1, 0, 1, 2);  // the whole width: bad lines can be long
    // Comes last because it writes to the fields and the note that create_fields() made.
    show_motion(motion);
}

// The rates, accelerations and steps in a table by axis, the two lengths and
// the idle delay under it with Clear, and the note of what the time uses.
QWidget* MotionFields::create_fields()
{
    auto* part = new QWidget(this);
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const MotionField& field = motion_field(i);
        fields_[i] = number_field(QString::fromLatin1(field.key), field.said, part);
        fields_[i]->setToolTip(field.help);  // also its description: the name is said already
        // Room for a value such as 12345.678, with a little over for the frame.
        fields_[i]->setMinimumWidth(fields_[i]->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 12);
        // textChanged also fires when the program sets the text, so the note follows Read and
        // Clear as well as typing. textEdited would miss those.
        connect(fields_[i], &QLineEdit::textChanged, this, &MotionFields::show_what_the_time_uses);
    }
    lay_out_fields(*grid, part);
    QPushButton* clear = field_button(QStringLiteral("clear_motion"), QStringLiteral("C&lear"),
                                QStringLiteral("Clear the motion settings"), part);
    clear->setToolTip(QStringLiteral("Empties the fields: no motion settings"));
    connect(clear, &QPushButton::clicked, this, &MotionFields::clear);
    grid->addWidget(clear, 6, 3);  // beside the fields it empties
    note_ = new QLabel(part);
    note_->setObjectName(QStringLiteral("motion_note"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    grid->addWidget(note_, 7, 0, 1, 4);
    // An empty row below the note takes the spare height, which keeps the rows above close
    // together.
    grid->setRowStretch(8, 1);
    return part;
}

// Row 0 holds the axis letters and column 0 the captions, so the fields start at row 1, column 1.
// All fields must have been created before, since the grid is only given the pointers.
void MotionFields::lay_out_fields(QGridLayout& grid, QWidget* part)
{
    const QString axes[] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    for (int axis = 0; axis < 3; ++axis)
        grid.addWidget(new QLabel(axes[axis], part), 0, axis + 1, Qt::AlignHCenter);
    const QString rows[] = {QStringLiteral("Max rate (mm/min):"), QStringLiteral("Acceleration (mm/s²):"),
                            QStringLiteral("Steps per mm:"),      QStringLiteral("Junction deviation (mm):"),
                            QStringLiteral("Arc tolerance (mm):"), QStringLiteral("Idle delay (ms):")};
    // The captions run in the order of the rows on screen, which differs from the field order:
    // steps per mm stand in row 3 but have the indexes 8 to 10.
    for (int row = 0; row < 6; ++row)
        grid.addWidget(new QLabel(rows[row], part), row + 1, 0);
    // Field 4, Y acceleration, gives 4 / 3 + 1 = row 2 and 4 % 3 + 1 = column 2, under the letter
    // Y.
    for (std::size_t i = 0; i < 6; ++i)
        grid.addWidget(fields_[i], static_cast<int>(i / 3) + 1, static_cast<int>(i % 3) + 1);
    for (std::size_t axis = 0; axis < 3; ++axis)
        grid.addWidget(fields_[first_steps_field + axis], 3, static_cast<int>(axis) + 1);
    grid.addWidget(fields_[6], 4, 1);
    grid.addWidget(fields_[7], 5, 1);
    grid.addWidget(fields_[idle_delay_field], 6, 1);
}

// The box for the pasted report, Read under it.
QWidget* MotionFields::create_report_box()
{
    auto* part = new QWidget(this);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    report_ = new QPlainTextEdit(part);
    report_->setObjectName(QStringLiteral("motion_report"));
    report_->setAccessibleName(QStringLiteral("Grbl's $$ report"));
    report_->setPlaceholderText(QStringLiteral("Paste Grbl's $$ report here"));
    // Tab would otherwise be typed into the box, and a keyboard user could not leave it with that
    // key.
    report_->setTabChangesFocus(true);
    report_->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the report"));
    report_->horizontalScrollBar()->setAccessibleName(QStringLiteral("Scroll the report sideways"));
    const QFontMetrics metrics = report_->fontMetrics();
    // Wide enough to show the placeholder on one line, and five lines high.
    report_->setMinimumSize(metrics.horizontalAdvance(report_->placeholderText()) + 24, metrics.lineSpacing() * 5);
    column->addWidget(report_, 1);
    QPushButton* read = field_button(QStringLiteral("read_report"), QStringLiteral("&Read"),
                               QStringLiteral("Read the $$ report"), part);
    read->setToolTip(QStringLiteral("Fills the fields from the report's $11, $12, $110-$112 and $120-$122"));
    connect(read, &QPushButton::clicked, this, &MotionFields::read_report);
    column->addWidget(read, 0, Qt::AlignLeft);
    return part;
}

void MotionFields::show_motion(const std::optional<gcode::MotionSettings>& motion)
{
    // clear() on a line edit doesn't emit textEdited, the signal that takes a mark away, so the
    // mark is removed here by hand.
    const auto show = [](QLineEdit& field, std::optional<double> value) {
        if (value) {
            show_number(field, *value);
        } else {
            field.clear();
            unmark(field);
        }
    };
    // needed_setting() wants an object it can refer to even when there are no settings. The
    // defaults of the needed values are not shown in that case, because the loop tests `motion`
    // itself; the steps and the idle delay are tested in `values`, and so come out empty as long
    // as a default MotionSettings has neither.
    gcode::MotionSettings values = motion.value_or(gcode::MotionSettings{});
    for (std::size_t i = 0; i < needed_fields; ++i)
        show(*fields_[i], motion ? std::optional(needed_setting(values, i)) : std::nullopt);
    for (std::size_t axis = 0; axis < 3; ++axis)
        show(*fields_[first_steps_field + axis],
             values.steps_per_mm ? std::optional((*values.steps_per_mm)[axis]) : std::nullopt);
    show(*fields_[idle_delay_field], values.idle_delay_ms ? std::optional<double>(*values.idle_delay_ms) : std::nullopt);
    // Setting a text that is already there emits no signal. In a new dialog without settings the
    // fields are empty from the start, so without this call the note would stay blank.
    show_what_the_time_uses();
}

// Nothing is returned both for empty fields and for bad ones; the caller tells them apart by
// whether `problems` has grown. The loop doesn't stop at the first bad field, so one press of OK
// names and marks them all.
std::optional<gcode::MotionSettings> MotionFields::read(QStringList& problems)
{
    // Must come before the loop, which would report each empty needed field as a problem. Fields
    // with only blanks in them pass this test too, and show_motion() empties them.
    if (std::all_of(fields_.begin(), fields_.end(), is_empty)) {
        show_motion(std::nullopt);  // unmarks
        return std::nullopt;
    }
    gcode::MotionSettings motion;
    // The list may already hold problems from other parts of the dialog; only those added from
    // here on make these settings unusable.
    const qsizetype before = problems.size();
    for (std::size_t i = 0; i < needed_fields; ++i) {
        QString problem;
        // An empty Z max rate gives "Z max rate (mm/min): no value: fill in every motion setting,
        // or Clear them all"; a bad text gives only what read_number() says.
        if (const std::optional<double> value = read_number(*fields_[i], motion_field(i).parse, problem))
            needed_setting(motion, i) = *value;
        else if (is_empty(fields_[i]))
            problems << problem + QStringLiteral(": fill in every motion setting, or Clear them all");
        else
            problems << problem;
    }
    motion.steps_per_mm = read_steps(problems);
    QLineEdit& idle = *fields_[idle_delay_field];
    QString problem;
    // read_number() treats an empty field as bad, so an empty idle delay, which is allowed, must
    // not reach it.
    if (is_empty(&idle))
        unmark(idle);
    else if (const std::optional<double> value = read_number(idle, parse_idle_delay, problem))
        motion.idle_delay_ms = static_cast<int>(*value);
    else
        problems << problem;
    if (problems.size() != before)
        return std::nullopt;
    return motion;
}

// All three steps per millimetre, or none.
std::optional<std::array<double, 3>> MotionFields::read_steps(QStringList& problems)
{
    const auto steps_fields = std::span(fields_).subspan(first_steps_field, 3);
    // As with the idle delay, empty steps are kept from read_number(), which would mark them.
    if (std::all_of(steps_fields.begin(), steps_fields.end(), is_empty)) {
        for (QLineEdit* field : steps_fields)
            unmark(*field);
        return std::nullopt;
    }
    std::array<double, 3> steps{};
    // Goes on after a failure so that each bad step is marked and reported. With X at 80 and Y and
    // Z empty, two problems are added and no steps are returned, so the 80 is not used alone.
    bool all_read = true;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        QString problem;
        if (const std::optional<double> value = read_number(*steps_fields[axis], parse_positive, problem)) {
            steps[axis] = *value;
            continue;
        }
        all_read = false;
        problems << problem + (is_empty(steps_fields[axis]) ? QStringLiteral(": fill in all three steps per mm, or none")
                                                            : QString());
    }
    return all_read ? std::optional(steps) : std::nullopt;
}

// The report's settings over what the fields hold; a needed field without a
// usable value starts from Grbl's factory value.
gcode::MotionSettings MotionFields::base_for_report(bool& every_field_set) const
{
    gcode::MotionSettings base;
    every_field_set = true;
    // Bad text counts like empty text here: it clears `every_field_set` and leaves the default in
    // `base`.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::optional<double> value = value_of(*fields_[i], motion_field(i).parse);
        if (!value) {
            every_field_set = false;
        } else if (i < needed_fields) {
            needed_setting(base, i) = *value;
        } else if (i == idle_delay_field) {
            base.idle_delay_ms = static_cast<int>(*value);
        } else {
            // The first usable step creates the array, filled with the factory value for all three
            // axes, and then its own place is overwritten. With only Y given as 80, index 9 puts
            // 80 in place 1, and X and Z stay at the factory value. With no usable step the array
            // stays absent.
            if (!base.steps_per_mm)
                base.steps_per_mm.emplace().fill(gcode::factory_steps_per_mm);
            (*base.steps_per_mm)[i - first_steps_field] = *value;
        }
    }
    return base;
}

void MotionFields::read_report()
{
    bool every_field_set = false;
    // Has to run before show_motion() overwrites the fields, as both the base and
    // `every_field_set` describe what stood in them before the report.
    const gcode::MotionSettings base = base_for_report(every_field_set);
    const gcode::MotionReport report = gcode::read_motion_report(report_->toPlainText().toStdString(), base);
    QStringList said;
    // show_motion() is skipped here, because `base` may hold factory values that would then fill
    // empty fields although the report gave nothing.
    if (report.usable == 0) {
        said << QStringLiteral("No motion setting in the report ($11, $12, $110-$112, $120-$122, $100-$102, $1): the "
                               "fields are unchanged.");
    } else {
        show_motion(report.settings);
        const QString others = every_field_set ? QStringLiteral("the others are unchanged.")
                                               : QStringLiteral("the others kept their values, or took Grbl's factory "
                                                                "values where they had none.");
        said << (report.usable == gcode::motion_setting_count
                     ? QStringLiteral("Read the %1 motion settings.").arg(report.usable)
                     : QStringLiteral("Read %1 of the %2 motion settings; ").arg(report.usable).arg(gcode::motion_setting_count) +
                           others);
    }
    // Added in both cases, so a report with nothing usable still tells which lines were refused.
    for (const std::string& line : report.bad_lines)
        said << QString::fromStdString(line) + QStringLiteral("; ignored");
    report_result_->setText(said.join(u'\n'));
}

void MotionFields::clear()
{
    // The pasted report stays in its box and can be read again.
    show_motion(std::nullopt);
    report_result_->setText(QStringLiteral("No motion settings: the time is the length at the feed."));
}

// What the time will use with the fields as they are, said as the user types.
void MotionFields::show_what_the_time_uses()
{
    if (!note_)
        return;  // still being built
    if (std::all_of(fields_.begin(), fields_.end(), is_empty)) {
        note_->setText(QStringLiteral("All empty: no motion settings; the time is the length at the feed."));
        return;
    }
    QStringList unusable;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const bool optional = i >= first_steps_field;
        // An empty optional field is fine by itself; an incomplete set of steps is caught by the
        // count below.
        if (!(optional && is_empty(fields_[i])) && !value_of(*fields_[i], motion_field(i).parse))
            unusable << fields_[i]->accessibleName();
    }
    const auto steps_fields = std::span(fields_).subspan(first_steps_field, 3);
    // Counts fields with text, good or bad. Three steps with one bad give 3, so only the bad field
    // is named; one step alone gives 1 and brings the "all three or none" sentence.
    const auto steps_given = std::count_if(steps_fields.begin(), steps_fields.end(), [](const QLineEdit* f) { return !is_empty(f); });
    if (!unusable.isEmpty() || (steps_given != 0 && steps_given != 3)) {
        QString text = QStringLiteral("Not usable yet: OK takes every motion setting or none.");
        if (!unusable.isEmpty())
            text += QStringLiteral(" Empty or bad: ") + unusable.join(QStringLiteral(", ")) + u'.';
        if (steps_given != 0 && steps_given != 3)
            text += QStringLiteral(" Steps per mm: all three or none.");
        note_->setText(text);
        return;
    }
    QString text = QStringLiteral("The time: Grbl's planner with these settings, ");
    text += steps_given == 3 ? QStringLiteral("on the step grid") : QStringLiteral("off the step grid (no steps per mm)");
    const std::optional<double> idle = value_of(*fields_[idle_delay_field], parse_idle_delay);
    // Bad text has returned above, so no value means an empty field here. A delay of 0 and the
    // motors_kept_on value add no wait at a stop, and the note leaves them out.
    if (idle && *idle > 0 && *idle < gcode::motors_kept_on)
        text += QStringLiteral(", %1 ms idle at each stop").arg(*idle);
    note_->setText(text + u'.');
}

}  // namespace ketrun
