/*
 * Edits Marlin's motion settings as a row of text fields driven by one table. marlin_field() gives
 * each index its key, grid row, letter, texts and parser, and setting() ties the same index to a
 * member of MarlinSettings, so building, filling and reading are plain loops over fields_. Values
 * come in through show_marlin(), called by the constructor, by Clear and by read_report() for a
 * good report, and go out through read(), which parses the texts anew. In between the texts are
 * the only state: each change runs follow_the_fields(), which rewrites the note and some
 * placeholders but stores no value.
 */
#include "app/machine/marlin_fields.h"

#include "app/machine/field_widgets.h"

#include "app/machine/number_field.h"
#include "gcode/marlin_report.h"
#include "settings/machine_body_setting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace ketrun {

namespace {

// Marlin's default jerk (Configuration.h), for an axis left empty while
// another's jerk is filled.
constexpr std::array<double, 3> default_jerk{10, 10, 0.3};

// The first nine fields are three commands of three axes, so the index itself says which: 7 is
// command 7 / 3 = 2, M201, and axis 7 % 3 = 1, Y. This and the positions below must match the
// order of the table in marlin_field(); if a row moves there alone, values land in the wrong
// setting and nothing fails to compile.
constexpr std::size_t axis_fields = 9;  // M92, M203, M201: X Y Z each
constexpr std::size_t print_acceleration_field = 9;
constexpr std::size_t travel_acceleration_field = 10;
constexpr std::size_t min_segment_time_field = 11;
constexpr std::size_t min_feedrate_field = 12;
constexpr std::size_t min_travel_feedrate_field = 13;
constexpr std::size_t junction_deviation_field = 14;
// The jerk fields have to stay the last three: is_jerk() tests only for this index or above, and
// the loops over them run to the end of fields_.
constexpr std::size_t first_jerk_field = 15;

// M205 J as Marlin takes it.
std::optional<double> parse_junction_deviation(std::string_view text, std::string& why)
{
    const std::optional<double> value = parse_positive(text, why);
    // Both limits are themselves taken: 0.01 and 0.3 pass, 0.31 is refused. A text parse_positive
    // already refused skips this test, so `why` isn't replaced by the message about the range.
    if (value && (*value < 0.01 || *value > 0.3)) {
        why = "outside the 0.01 to 0.3 Marlin takes";
        return std::nullopt;
    }
    return value;
}

// What is fixed about one field. The letter alone doesn't identify it, as X stands in several rows
// and T in both M204 and M205; `key` does, and `said` puts command and letter together for the
// user.
struct MarlinField {
    std::string_view key;  // in Ketrun.ini, also the field's object name
    std::size_t row;       // of marlin_rows()
    QChar letter;          // Marlin's word: X, P, B...
    QString said;          // the command, the letter, what it is and the unit
    QString help;
    ParseNumber parse;
};

// The rows in M503's order, each named by its command and unit.
const QString& marlin_row(std::size_t row)
{
    // Built at the first call and kept, so the returned reference stays valid. The row isn't
    // checked: it has to be below row_count.
    static const QString rows[] = {
        QStringLiteral("M92 steps per mm"),           QStringLiteral("M203 max feedrate (mm/s)"),
        QStringLiteral("M201 max acceleration (mm/s²)"), QStringLiteral("M204 acceleration (mm/s²)"),
        QStringLiteral("M205 min segment time (µs)"),  QStringLiteral("M205 min feedrate (mm/s)"),
        QStringLiteral("M205 junction deviation (mm)"), QStringLiteral("M205 classic jerk (mm/s)"),
    };
    return rows[row];
}
// Must equal the number of texts in marlin_row() and be one more than the highest row in the field
// table, which is 7. create_fields() makes that many row labels and uses the next grid row as the
// stretch.
constexpr int row_count = 8;

const MarlinField& marlin_field(std::size_t index)
{
    // The position here is the field's index in fields_ too, so both have 18 entries. Fields of
    // one row must stand next to each other, because create_fields() goes back to the first column
    // whenever the row changes. A field where 0 is a valid value takes parse_touch_plate instead
    // of parse_positive.
    static const MarlinField table[18] = {
        {marlin_steps_per_mm_keys[0], 0, u'X', QStringLiteral("M92 X steps per mm"),
         QStringLiteral("M92 X: X's steps per millimetre; each target is rounded to whole steps"), parse_positive},
        {marlin_steps_per_mm_keys[1], 0, u'Y', QStringLiteral("M92 Y steps per mm"),
         QStringLiteral("M92 Y: Y's steps per millimetre; each target is rounded to whole steps"), parse_positive},
        {marlin_steps_per_mm_keys[2], 0, u'Z', QStringLiteral("M92 Z steps per mm"),
         QStringLiteral("M92 Z: Z's steps per millimetre; each target is rounded to whole steps"), parse_positive},
        {marlin_max_feedrate_keys[0], 1, u'X', QStringLiteral("M203 X max feedrate (mm/s)"),
         QStringLiteral("M203 X: the top speed along X; a rapid goes at the faster of X and Y"), parse_positive},
        {marlin_max_feedrate_keys[1], 1, u'Y', QStringLiteral("M203 Y max feedrate (mm/s)"),
         QStringLiteral("M203 Y: the top speed along Y; a rapid goes at the faster of X and Y"), parse_positive},
        {marlin_max_feedrate_keys[2], 1, u'Z', QStringLiteral("M203 Z max feedrate (mm/s)"),
         QStringLiteral("M203 Z: the top speed along Z"), parse_positive},
        {marlin_max_acceleration_keys[0], 2, u'X', QStringLiteral("M201 X max acceleration (mm/s²)"),
         QStringLiteral("M201 X: the most acceleration along X"), parse_positive},
        {marlin_max_acceleration_keys[1], 2, u'Y', QStringLiteral("M201 Y max acceleration (mm/s²)"),
         QStringLiteral("M201 Y: the most acceleration along Y"), parse_positive},
        {marlin_max_acceleration_keys[2], 2, u'Z', QStringLiteral("M201 Z max acceleration (mm/s²)"),
         QStringLiteral("M201 Z: the most acceleration along Z"), parse_positive},
        {marlin_print_acceleration_key, 3, u'P', QStringLiteral("M204 P print acceleration (mm/s²)"),
         QStringLiteral("M204 P: the acceleration of moves with E; a carving job has none, so it doesn't change the "
                        "time"),
         parse_positive},
        {marlin_travel_acceleration_key, 3, u'T', QStringLiteral("M204 T travel acceleration (mm/s²)"),
         QStringLiteral("M204 T: the acceleration of moves without E: every move of a carving job"), parse_positive},
        {marlin_min_segment_time_key, 4, u'B', QStringLiteral("M205 B min segment time (µs)"),
         QStringLiteral("M205 B: while the planner runs low, a shorter move is slowed to take this long; 0 or more"),
         parse_touch_plate},
        {marlin_min_feedrate_key, 5, u'S', QStringLiteral("M205 S min feedrate (mm/s)"),
         QStringLiteral("M205 S: the least speed of moves with E; a carving job has none; 0 or more"),
         parse_touch_plate},
        {marlin_min_travel_feedrate_key, 5, u'T', QStringLiteral("M205 T min travel feedrate (mm/s)"),
         QStringLiteral("M205 T: the least speed of moves without E: every move of a carving job; 0 or more"),
         parse_touch_plate},
        {marlin_junction_deviation_key, 6, u'J', QStringLiteral("M205 J junction deviation (mm)"),
         QStringLiteral("M205 J: how far the path may stray from a corner, which sets the speed through it; 0.01 to "
                        "0.3; unused with classic jerk"),
         parse_junction_deviation},
        {marlin_jerk_keys[0], 7, u'X', QStringLiteral("M205 X jerk (mm/s)"),
         QStringLiteral("M205 X: a build with classic jerk reports it instead of J: the change of speed along X a "
                        "corner takes without slowing; 0 or more"),
         parse_touch_plate},
        {marlin_jerk_keys[1], 7, u'Y', QStringLiteral("M205 Y jerk (mm/s)"),
         QStringLiteral("M205 Y: a build with classic jerk reports it instead of J: the change of speed along Y a "
                        "corner takes without slowing; 0 or more"),
         parse_touch_plate},
        {marlin_jerk_keys[2], 7, u'Z', QStringLiteral("M205 Z jerk (mm/s)"),
         QStringLiteral("M205 Z: a build with classic jerk reports it instead of J: the change of speed along Z a "
                        "corner takes without slowing; 0 or more"),
         parse_touch_plate},
    };
    return table[index];
}

bool is_jerk(std::size_t index) { return index >= first_jerk_field; }

// The value of a field other than the jerk's.
double& setting(gcode::MarlinSettings& marlin, std::size_t index)
{
    if (index < axis_fields) {
        std::array<double, 3>* const commands[] = {&marlin.steps_per_mm, &marlin.max_feedrate,
                                                   &marlin.max_acceleration};
        // For index 5 this is commands[1], max_feedrate, and its element 2, Z. The result is a
        // reference, so show_marlin() reads through it and read() writes through it.
        return (*commands[index / 3])[index % 3];
    }
    switch (index) {
    case print_acceleration_field: return marlin.print_acceleration;
    case travel_acceleration_field: return marlin.travel_acceleration;
    case min_segment_time_field: return marlin.min_segment_time_us;
    case min_feedrate_field: return marlin.min_feedrate;
    case min_travel_feedrate_field: return marlin.min_travel_feedrate;
    // Also reached by any index without a case of its own. A jerk index would end up at the
    // junction deviation, so callers test is_jerk() first.
    default: return marlin.junction_deviation;
    }
}

// Blanks alone count as empty. read() and the note both go by this test, so they agree on which
// fields hold something.
bool is_empty(const QLineEdit* field) { return field->text().trimmed().isEmpty(); }

QString number_text(double value) { return QString::fromStdString(gcode::millimetre_text(value)); }

// Marlin's default of a field other than the jerk's, grey in it when empty.
QString default_text(std::size_t index)
{
    // The same default-made settings that read() starts from, so the grey text in an empty field
    // is the value OK would use for it.
    gcode::MarlinSettings defaults;
    return number_text(setting(defaults, index));
}

}  // namespace

MarlinFields::MarlinFields(const std::optional<gcode::MarlinSettings>& marlin, QWidget* parent)
    : QGroupBox(QStringLiteral("Motion settings (Marlin's M503)"), parent)
{
    setObjectName(QStringLiteral("marlin_part"));
    auto* grid = new QGridLayout(this);
    // The fields are made before the note, so their textChanged signal is connected while note_ is
    // still null; follow_the_fields() returns early in that case.
    grid->addWidget(create_fields(), 0, 0);
    grid->addWidget(create_report_box(), 0, 1);
    grid->setColumnStretch(1, 1);
    // The whole width, as Klipper's: in a column they would wrap into more
    // lines than the layout gives them.
    note_ = plain_label(QStringLiteral("marlin_note"), this);
    grid->addWidget(note_, 1, 0, 1, 2);
    report_result_ = plain_label(QStringLiteral("marlin_report_result"), this);
    report_result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid->addWidget(report_result_, 2, 0, 1, 2);
    // Comes last, since it ends by writing the note and the jerk placeholders and so needs both
    // the fields and note_.
    show_marlin(marlin);
}

// A row for each command as M503 gives it, each field after its letter:
// "M92 steps per mm:  X [80]  Y [80]  Z [400]".
QWidget* MarlinFields::create_fields()
{
    auto* part = new QWidget(this);
    auto* grid = new QGridLayout(part);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int row = 0; row < row_count; ++row)
        grid->addWidget(new QLabel(marlin_row(static_cast<std::size_t>(row)) + u':', part), row, 0);
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("20000.00")) + 12;
    int column = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const MarlinField& field = marlin_field(i);
        // Each field takes two columns, its letter and its box. In M204's row P is at columns 1
        // and 2 and T at 3 and 4; the next field belongs to row 4, so it starts at column 1 again.
        if (i == 0 || field.row != marlin_field(i - 1).row)
            column = 1;
        fields_[i] = number_field(QString::fromLatin1(field.key), field.said, part);
        fields_[i]->setToolTip(field.help);  // also its description: the name is said already
        fields_[i]->setMinimumWidth(width);
        // What an empty jerk field means depends on the other two, so follow_the_fields() sets its
        // placeholder.
        if (!is_jerk(i))
            fields_[i]->setPlaceholderText(default_text(i));
        connect(fields_[i], &QLineEdit::textChanged, this, &MarlinFields::follow_the_fields);
        auto* letter = new QLabel(QString(field.letter), part);
        letter->setBuddy(fields_[i]);
        grid->addWidget(letter, static_cast<int>(field.row), column, Qt::AlignRight);
        grid->addWidget(fields_[i], static_cast<int>(field.row), column + 1);
        column += 2;
    }
    // The empty row after the last one takes the spare height, which keeps the rows of fields
    // together at the top.
    grid->setRowStretch(row_count, 1);
    return part;
}

// The box for the pasted report, Read and Clear under it.
QWidget* MarlinFields::create_report_box()
{
    auto* part = new QWidget(this);
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    report_ = new QPlainTextEdit(part);
    report_->setObjectName(QStringLiteral("marlin_report"));
    report_->setAccessibleName(QStringLiteral("Marlin's M503 report"));
    report_->setPlaceholderText(QStringLiteral("Send M503 and paste its report here, as Marlin prints it or as your "
                                               "sender shows it"));
    // Tab moves on to the next widget instead of typing a tab into the box, so the keyboard can
    // leave it.
    report_->setTabChangesFocus(true);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);  // a line as Marlin prints it
    report_->verticalScrollBar()->setAccessibleName(QStringLiteral("Scroll the M503 report"));
    report_->horizontalScrollBar()->setAccessibleName(QStringLiteral("Scroll the M503 report sideways"));
    const QFontMetrics metrics = report_->fontMetrics();
    report_->setMinimumSize(metrics.horizontalAdvance(QStringLiteral("echo:  M203 X300.00 Y300.00 Z5.00")) + 24,
                            metrics.lineSpacing() * 5);
    column->addWidget(report_, 1);
    QPushButton* read = field_button(QStringLiteral("read_marlin_report"), QStringLiteral("&Read"),
                               QStringLiteral("Read the M503 report"), part);
    read->setToolTip(QStringLiteral("Fills the fields from M92, M203, M201, M204 and M205 (J, or X Y Z with classic "
                                    "jerk); takes nothing while a value is bad"));
    connect(read, &QPushButton::clicked, this, &MarlinFields::read_report);
    QPushButton* clear = field_button(QStringLiteral("clear_marlin"), QStringLiteral("C&lear"),
                                QStringLiteral("Clear the Marlin settings"), part);
    clear->setToolTip(QStringLiteral("Empties the fields: no Marlin settings"));
    connect(clear, &QPushButton::clicked, this, &MarlinFields::clear);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(read);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return part;
}

void MarlinFields::show_marlin(const std::optional<gcode::MarlinSettings>& marlin)
{
    // A copy, because setting() needs an object it may change. Without settings it holds the
    // defaults, but the tests on `marlin` below keep them out of the fields.
    gcode::MarlinSettings values = marlin.value_or(gcode::MarlinSettings{});
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Stays empty when there are no settings, and for the jerk fields when the settings have
        // no jerk. Those fields then turn out empty, which read() takes back as the same state.
        // Index 16, for example, shows the jerk's element 1, Y.
        std::optional<double> value;
        if (marlin && !is_jerk(i))
            value = setting(values, i);
        else if (marlin && marlin->jerk)
            value = (*marlin->jerk)[i - first_jerk_field];
        if (value) {
            show_number(*fields_[i], *value);
        } else {
            fields_[i]->clear();
            // An empty field is never a bad one, so a mark left by an earlier read() goes as well.
            unmark(*fields_[i]);
        }
    }
    // Called even though textChanged leads there too: clearing a field that is already empty sends
    // no signal, so a new dialog without settings would otherwise have no note.
    follow_the_fields();
}

std::optional<gcode::MarlinSettings> MarlinFields::read(QStringList& problems)
{
    // The one case where nothing is returned and no problem is added: the user wants no Marlin
    // settings. It also removes stray blanks from the fields.
    if (std::all_of(fields_.begin(), fields_.end(), is_empty)) {
        show_marlin(std::nullopt);  // unmarks
        return std::nullopt;
    }
    // Starts from the defaults, so a field skipped below as empty keeps Marlin's value.
    gcode::MarlinSettings marlin;
    // One filled jerk field switches the whole jerk on: with only X at 8 the result is 8, 10 and
    // 0.3. This has to precede the loop, which writes into marlin.jerk without testing that it is
    // there.
    if (std::any_of(fields_.begin() + first_jerk_field, fields_.end(), [](QLineEdit* f) { return !is_empty(f); }))
        marlin.jerk = default_jerk;
    // The caller's list may already hold problems, as the dialog reads the tool change into it
    // first. Comparing the size before and after tells whether this part added any: 2 before and 2
    // after still returns the settings.
    const qsizetype before = problems.size();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        QLineEdit& field = *fields_[i];
        if (is_empty(&field)) {
            unmark(field);
            continue;
        }
        QString problem;
        const std::optional<double> value = read_number(field, marlin_field(i).parse, problem);
        if (!value)
            problems << problem;
        else if (is_jerk(i))
            (*marlin.jerk)[i - first_jerk_field] = *value;
        else
            setting(marlin, i) = *value;
    }
    return problems.size() == before ? std::optional(marlin) : std::nullopt;
}

void MarlinFields::read_report()
{
    const gcode::MarlinReport report = gcode::read_marlin_report(report_->toPlainText().toStdString());
    QStringList said;
    // Errors are tested before the settings, so one bad value in the report is enough to leave all
    // fields alone, whatever else was read from it.
    if (!report.errors.empty()) {
        said << QStringLiteral("Nothing taken: the fields are unchanged.");
        for (const std::string& error : report.errors)
            said << QString::fromStdString(error);
    } else if (!report.settings) {
        said << QStringLiteral("No motion setting of M92, M203, M201, M204 or M205 in the text: the fields are "
                               "unchanged.");
    } else {
        // Replaces the fields as a whole: a value typed earlier for a setting the report leaves
        // out is overwritten too. It only fills the texts; the dialog takes the settings over when
        // OK reads them.
        show_marlin(report.settings);
        said << QStringLiteral("Read %1 settings; those the report doesn't give are Marlin's defaults.")
                    .arg(report.usable);
    }
    report_result_->setText(said.join(u'\n'));
}

void MarlinFields::clear()
{
    show_marlin(std::nullopt);
    // Replaces the result of an earlier Read, which would otherwise still claim that settings were
    // taken. The pasted report stays in its box and can be read again.
    report_result_->setText(QStringLiteral("No Marlin settings: the time is the length at the feed."));
}

// What the time will use with the fields as they are, said as the user types;
// an empty jerk field shows Marlin's default only while the build has jerk.
void MarlinFields::follow_the_fields()
{
    if (!note_)
        return;  // still being built
    // The same test read() uses to switch the jerk on, so the note describes what OK would take.
    const bool jerk =
        std::any_of(fields_.begin() + first_jerk_field, fields_.end(), [](QLineEdit* f) { return !is_empty(f); });
    // With only X filled, Y and Z show their defaults in grey; with all three empty they show
    // "off". Setting a placeholder doesn't change the text, so it doesn't send textChanged and
    // call this method again.
    for (std::size_t i = first_jerk_field; i < fields_.size(); ++i)
        fields_[i]->setPlaceholderText(jerk ? number_text(default_jerk[i - first_jerk_field]) : QStringLiteral("off"));
    // Only the placeholder changes. A junction deviation already typed stays in the field, and
    // read() still parses it, so a bad one is refused even with classic jerk.
    fields_[junction_deviation_field]->setPlaceholderText(jerk ? QStringLiteral("unused")
                                                               : default_text(junction_deviation_field));
    // Marlin's names for the moves of a carving job, which never move E.
    const QString moves = QStringLiteral(" Carving moves have no E: they use M204 T and M205 T, not P and S.");
    // The three states are tested in turn and each writes the note once: all empty, some field
    // bad, and last the usable settings.
    if (std::all_of(fields_.begin(), fields_.end(), is_empty)) {
        note_->setText(QStringLiteral("All empty: no Marlin settings, the time is the length at the feed; with them it "
                                      "is Marlin's planner, an empty field Marlin's default.") +
                       moves);
        return;
    }
    QStringList bad;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::string why;
        // Runs the field's own parser directly and drops `why`: while the user types, the note
        // only names the bad fields. The marks and the reasons come from read() when OK is
        // pressed.
        if (!is_empty(fields_[i]) && !marlin_field(i).parse(fields_[i]->text().trimmed().toStdString(), why))
            bad << fields_[i]->accessibleName();
    }
    if (!bad.isEmpty()) {
        note_->setText(QStringLiteral("Not usable yet: OK takes each field good or empty, or no field at all. Bad: ") +
                       bad.join(QStringLiteral(", ")) + u'.');
        return;
    }
    const QString corners = jerk ? QStringLiteral("classic jerk (M205 X Y Z; J is unused)")
                                 : QStringLiteral("the junction deviation (M205 J)");
    // Reached with at least one field filled and none bad, the state in which read() returns
    // settings.
    note_->setText(QStringLiteral("The time: Marlin's planner with these settings and ") + corners +
                   QStringLiteral("; an empty field is Marlin's default, all empty the length at the feed.") + moves);
}

}  // namespace ketrun
