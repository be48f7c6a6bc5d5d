// The "Machine Profile" dialog: a line for None and for each profile with
// what it sets, the profile in use selected, and what OK, a double click and
// Cancel give back; the machine's body under the list: the tool change, whose
// touch plate is open only where the firmware probes from a file, and the
// motion settings, typed or read from a pasted `$$` report, every value
// checked on OK; with Klipper selected Klipper's own settings in their place,
// typed or read from a pasted printer.cfg, and with Marlin selected Marlin's,
// typed or read from a pasted M503 report; only the part shown taken; the
// dialog on a 1280x720 screen; the status bar's text.
#include "machine_body_text.h"
#include "window_test_support.h"

#include "app/machine/machine_profile_dialog.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace test_support;
using ketrun::MachineChoice;
using ketrun::MachineProfileDialog;
namespace gcode = ketrun::gcode;

// Tests the dialog without a main window, in two ways. Where only the display matters, a dialog is
// built on the stack, edited and read, often without being shown. Where the answer matters, a
// DialogAnswer is set up first and MachineProfileDialog::choose() then runs the dialog until that
// answer closes it and gives back the choice, or nothing when cancelled. Most tests open with
// set_body(), whose values differ from the defaults, so that a field lost, swapped or reset shows
// in the joined texts.
class MachineProfileDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Runs after every row. Dialogs built on the stack are already gone by then, so what is still
    // found here was left open by the row.
    void cleanup();

    void lists_none_and_each_profile_with_what_it_sets();
    void selects_the_profile_in_use_data();
    void selects_the_profile_in_use();
    void gives_back_the_choice_data();
    void gives_back_the_choice();
    void status_bar_text();

    void shows_the_body_in_use_data();
    void shows_the_body_in_use();
    void touch_plate_open_only_where_the_firmware_probes_data();
    void touch_plate_open_only_where_the_firmware_probes();
    void reads_grbls_report_into_the_fields();
    void report_lines_not_taken_are_named_data();
    void report_lines_not_taken_are_named();
    void ok_checks_every_value_data();
    void ok_checks_every_value();
    void clear_leaves_no_motion_settings();
    void steps_and_idle_delay_may_be_left_empty();
    void note_says_what_the_time_uses_data();
    void note_says_what_the_time_uses();
    void every_control_has_a_name();

    void the_planners_own_fields_shown_while_it_is_selected_data();
    void the_planners_own_fields_shown_while_it_is_selected();
    void reads_printer_cfg_into_the_klipper_fields_data();
    void reads_printer_cfg_into_the_klipper_fields();
    void ok_takes_the_motion_settings_shown_data();
    void ok_takes_the_motion_settings_shown();
    void refused_ok_goes_to_the_bad_field_shown();
    void klipper_note_says_what_the_time_uses_data();
    void klipper_note_says_what_the_time_uses();
    void reads_m503_into_the_marlin_fields_data();
    void reads_m503_into_the_marlin_fields();
    void marlin_note_says_what_the_time_uses_data();
    void marlin_note_says_what_the_time_uses();
    void fits_a_1280_by_720_screen_data();
    void fits_a_1280_by_720_screen();
};

// Lets a whole body stand in a data column, as ok_takes_the_motion_settings_shown_data() uses it.
// The macro has to stand at global scope, outside every namespace.
Q_DECLARE_METATYPE(ketrun::gcode::MachineBody)

namespace ketrun::gcode {

// How QCOMPARE shows Klipper's settings when two differ.
char* toString(const std::optional<KlipperSettings>& klipper)
{
    // The overload lies in the namespace of KlipperSettings, where argument-dependent lookup finds
    // it for an optional of that type. QCOMPARE frees the returned text with delete[], so it must
    // come from qstrdup() and not from malloc or a string's own buffer.
    if (!klipper)
        return qstrdup("no Klipper settings");
    // The two Z limits may be unset; a dash then keeps that apart from a limit of any number.
    const auto z = [](const std::optional<double>& limit) { return limit ? millimetre_text(*limit) : std::string("-"); };
    const std::string text = "max_velocity " + millimetre_text(klipper->max_velocity) + ", max_accel " +
                             millimetre_text(klipper->max_accel) + ", minimum_cruise_ratio " +
                             millimetre_text(klipper->minimum_cruise_ratio) + ", square_corner_velocity " +
                             millimetre_text(klipper->square_corner_velocity) + ", max_z_velocity " +
                             z(klipper->max_z_velocity) + ", max_z_accel " + z(klipper->max_z_accel) +
                             ", resolution " + millimetre_text(klipper->arc_resolution);
    return qstrdup(text.c_str());
}

// How QCOMPARE shows Marlin's settings when two differ, in M503's words.
char* toString(const std::optional<MarlinSettings>& marlin)
{
    if (!marlin)
        return qstrdup("no Marlin settings");
    // Writes three axis values in the order X, Y, Z, with a blank in front so that it can follow a
    // command's name directly.
    const auto axes = [](const std::array<double, 3>& v) {
        return " X" + millimetre_text(v[0]) + " Y" + millimetre_text(v[1]) + " Z" + millimetre_text(v[2]);
    };
    std::string text = "M92" + axes(marlin->steps_per_mm) + ", M203" + axes(marlin->max_feedrate) + ", M201" +
                       axes(marlin->max_acceleration) + ", M204 P" + millimetre_text(marlin->print_acceleration) +
                       " T" + millimetre_text(marlin->travel_acceleration) + ", M205 B" +
                       millimetre_text(marlin->min_segment_time_us) + " S" + millimetre_text(marlin->min_feedrate) +
                       " T" + millimetre_text(marlin->min_travel_feedrate) + " J" +
                       millimetre_text(marlin->junction_deviation);
    // The jerk is shown only when there is one: with it the settings describe classic jerk,
    // without it junction deviation.
    if (marlin->jerk)
        text += ", jerk" + axes(*marlin->jerk);
    return qstrdup(text.c_str());
}

}  // namespace ketrun::gcode

namespace {


// The motion fields' names, in the order of the texts the tests give them.
const char* const motion_keys[] = {"max_rate_x",     "max_rate_y",     "max_rate_z",     "acceleration_x",
                                   "acceleration_y", "acceleration_z", "junction_deviation", "arc_tolerance",
                                   "steps_per_mm_x", "steps_per_mm_y", "steps_per_mm_z", "idle_delay"};
// Joining n texts puts n - 1 blanks between them, so twelve empty fields give eleven blanks. A
// field added to motion_keys needs one more here.
const QString no_motion_texts(11, u' ');  // twelve empty fields
// Klipper's fields' names, in the order of the texts the tests give them.
const char* const klipper_keys[] = {"klipper_max_velocity",           "klipper_max_accel",
                                    "klipper_minimum_cruise_ratio",   "klipper_square_corner_velocity",
                                    "klipper_max_z_velocity",         "klipper_max_z_accel",
                                    "klipper_arc_resolution"};
const QString no_klipper_texts(6, u' ');  // seven empty fields
// Has to agree with the KlipperSettings in set_body(), in the order of klipper_keys; it is what
// the fields must still show after a printer.cfg that was refused.
const QString set_klipper_texts = QStringLiteral("300 3000 0.4 6 15 100 0.5");  // set_body()'s
// Marlin's fields' names, in M503's order: M92, M203, M201, M204 P T, M205 B S
// T J, the jerk.
const char* const marlin_keys[] = {
    "marlin_steps_per_mm_x",     "marlin_steps_per_mm_y",     "marlin_steps_per_mm_z",
    "marlin_max_feedrate_x",     "marlin_max_feedrate_y",     "marlin_max_feedrate_z",
    "marlin_max_acceleration_x", "marlin_max_acceleration_y", "marlin_max_acceleration_z",
    "marlin_print_acceleration", "marlin_travel_acceleration", "marlin_min_segment_time",
    "marlin_min_feedrate",       "marlin_min_travel_feedrate", "marlin_junction_deviation",
    "marlin_jerk_x",             "marlin_jerk_y",             "marlin_jerk_z"};
const QString no_marlin_texts(17, u' ');  // eighteen empty fields
// Fifteen values and then three blanks, one in front of each empty jerk field, since set_body()
// gives Marlin no jerk. The blanks at the end count: without them the comparison with
// marlin_texts() fails.
const QString set_marlin_texts = QStringLiteral("100 100 800 50 40 10 500 400 50 600 400 10000 1 2 0.02   ");

// Marlin 2.1's own M503 report, as it prints it (a build without classic jerk).
const QString marlin_m503 = QStringLiteral(
    "echo:; Steps per unit:\n"
    "echo:  M92 X80.00 Y80.00 Z400.00 E500.00\n"
    "echo:; Max feedrates (units/s):\n"
    "echo:  M203 X120.00 Y100.00 Z8.00 E25.00\n"
    "echo:; Max Acceleration (units/s2):\n"
    "echo:  M201 X1500.00 Y1200.00 Z60.00 E10000.00\n"
    "echo:; Acceleration (units/s2) (P<print-accel> R<retract-accel> T<travel-accel>):\n"
    "echo:  M204 P1000.00 R3000.00 T800.00\n"
    "echo:; Advanced (B<min_segment_time_us> S<min_feedrate> T<min_travel_feedrate> J<junc_dev>):\n"
    "echo:  M205 B15000.00 S0.00 T0.50 J0.05\n"
    "echo:; Home offset:\n"
    "echo:  M206 X0.00 Y0.00 Z0.00\n"
    "ok\n");
// The fields after reading marlin_m503. The E values, the retract acceleration R and M206 have no
// field and so leave nothing here, and the three jerk fields at the end stay empty because the
// report's M205 has no X, Y or Z.
const QString m503_texts = QStringLiteral("80 80 400 120 100 8 1500 1200 60 1000 800 15000 0 0.5 0.05   ");

const gcode::MachineProfile* profile(const char* id) { return gcode::find_machine_profile(id); }

QListWidget* list_of(QWidget* dialog) { return child<QListWidget>(*dialog, QStringLiteral("profile_list")); }

QLineEdit* field(QWidget* dialog, const QString& name) { return child<QLineEdit>(*dialog, name); }

// The motion fields' texts, joined by spaces.
QString motion_texts(QWidget* dialog)
{
    QStringList texts;
    // An empty field adds an empty text instead of being left out, so every value keeps its place
    // and one that slipped into the neighbouring field is noticed.
    for (const char* key : motion_keys)
        texts << field(dialog, key)->text();
    return texts.join(u' ');
}

// Klipper's fields' texts, joined by spaces.
QString klipper_texts(QWidget* dialog)
{
    QStringList texts;
    for (const char* key : klipper_keys)
        texts << field(dialog, key)->text();
    return texts.join(u' ');
}

// Marlin's fields' texts, joined by spaces.
QString marlin_texts(QWidget* dialog)
{
    QStringList texts;
    for (const char* key : marlin_keys)
        texts << field(dialog, key)->text();
    return texts.join(u' ');
}

// Selects the list's line `line`.
void pick(QWidget* dialog, const QString& line)
{
    QListWidget* list = list_of(dialog);
    // The whole line has to match and has to be there once. A failed QCOMPARE leaves this helper
    // only, marking the test as failed, so front() is not reached with an empty list but the
    // caller goes on.
    const QList<QListWidgetItem*> rows = list->findItems(line, Qt::MatchExactly);
    QCOMPARE(rows.size(), 1);
    list->setCurrentItem(rows.front());
}

// Does what each of `edits` says, in turn: "name=text" sets the text of a
// field or a box, "pick=line" selects a line of the list, a name alone clicks
// that button.
void edit(QWidget* dialog, const QStringList& edits)
{
    for (const QString& step : edits) {
        // The name ends at the first equals sign and the text is all that follows, later equals
        // signs included: a=b=c sets a to b=c. A name with the sign and nothing after it, such as
        // klipper_max_z_accel=, empties the field, while the same name without the sign would be
        // taken for a button.
        const QString name = step.section(u'=', 0, 0);
        const QString text = step.section(u'=', 1);
        if (!step.contains(u'='))
            child<QPushButton>(*dialog, name)->click();
        else if (name == u"pick")
            pick(dialog, text);
        else if (auto* box = dialog->findChild<QPlainTextEdit*>(name))
            box->setPlainText(text);
        else
            field(dialog, name)->setText(text);
    }
}

// Asks whether the part would be seen if the dialog were, so it also works for a dialog that was
// never shown; isVisible() would be false for all its parts then.
bool shown(QWidget* dialog, const char* part) { return child<QGroupBox>(*dialog, part)->isVisibleTo(dialog); }

// A body with every value away from its default.
gcode::MachineBody set_body()
{
    // Values of different axes and settings mostly differ, so that a mix-up shows. They also have
    // to pass every check on OK: the Z limits for Klipper, 15 and 100, lie below 300 and 3000, and
    // Marlin's junction deviation 0.02 lies between 0.01 and 0.3.
    gcode::MotionSettings motion;
    motion.max_rate = {3000, 2500, 600};
    motion.acceleration = {200, 150, 40};
    motion.junction_deviation = 0.05;
    motion.arc_tolerance = 0.004;
    motion.steps_per_mm = {80, 80, 400};
    motion.idle_delay_ms = 25;
    gcode::MarlinSettings marlin;
    marlin.steps_per_mm = {100, 100, 800};
    marlin.max_feedrate = {50, 40, 10};
    marlin.max_acceleration = {500, 400, 50};
    marlin.print_acceleration = 600;
    marlin.travel_acceleration = 400;
    marlin.min_segment_time_us = 10000;
    marlin.min_feedrate = 1;
    marlin.min_travel_feedrate = 2;
    marlin.junction_deviation = 0.02;
    // In the order of the body's members: tool-change height, touch plate, Grbl's motion settings,
    // Klipper's, Marlin's. Changing a number here means changing the expected texts in this file
    // too, such as set_klipper_texts, set_marlin_texts and the joined motion fields.
    return {25, 1.5, motion, gcode::KlipperSettings{300, 3000, 0.4, 6, 15, 100, 0.5}, marlin};
}

// The mark is a dynamic property of the widget. A field that was never marked has no such
// property, and the invalid value read for it counts as false.
bool is_marked(QWidget* field) { return field->property("bad_value").toBool(); }

QString accessible_name(QWidget* widget)
{
    // A widget without an accessible interface gives an empty name, which
    // every_control_has_a_name() reports as a control without a name.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

void MachineProfileDialogTest::cleanup()
{
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

void MachineProfileDialogTest::lists_none_and_each_profile_with_what_it_sets()
{
    MachineProfileDialog dialog(nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Machine Profile"));
    const QListWidget* list = list_of(&dialog);
    const auto profiles = gcode::machine_profiles();
    // One line more than there are profiles, for None at the top; profile i therefore stands in
    // row i + 1 everywhere below.
    QCOMPARE(list->count(), static_cast<int>(profiles.size()) + 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("None"));
    auto* details = child<QLabel>(dialog, "profile_details");
    QVERIFY(details->text().startsWith("As without a profile"));
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        // The name alone in the list; beside it, what the chosen one sets.
        QCOMPARE(list->item(static_cast<int>(i) + 1)->text(),
                 QString::fromUtf8(profiles[i].name.data(), profiles[i].name.size()));
        // The details follow the current row, so they must be read after it has changed. The
        // summary has to come first in the text, while the extension may stand anywhere in it.
        list_of(&dialog)->setCurrentRow(static_cast<int>(i) + 1);
        const QString shown = details->text();
        QVERIFY2(shown.startsWith(QString::fromUtf8(profiles[i].summary.data(), profiles[i].summary.size())),
                 qPrintable(shown));
        QVERIFY2(shown.contains("Extension: " + QString::fromUtf8(profiles[i].extension.data(), profiles[i].extension.size())),
                 qPrintable(shown));
    }
}

void MachineProfileDialogTest::selects_the_profile_in_use_data()
{
    QTest::addColumn<QString>("current");  // an id, or empty for None
    QTest::addColumn<QString>("selected");  // the start of the selected line
    QTest::newRow("none") << QString() << QStringLiteral("None");
    QTest::newRow("grbl") << QStringLiteral("grbl") << QStringLiteral("Grbl 1.1");
    QTest::newRow("last") << QStringLiteral("linuxcnc") << QStringLiteral("LinuxCNC");
}

void MachineProfileDialogTest::selects_the_profile_in_use()
{
    QFETCH(QString, current);
    QFETCH(QString, selected);
    // A null profile is how None is passed in, and how chosen() gives it back.
    MachineProfileDialog dialog(current.isEmpty() ? nullptr : profile(current.toUtf8().constData()));
    QVERIFY(list_of(&dialog)->currentItem()->text().startsWith(selected));
    // Asked right after building the dialog: the choice is already the profile in use before
    // anything is picked or OK is pressed.
    QCOMPARE(dialog.chosen(), current.isEmpty() ? nullptr : profile(current.toUtf8().constData()));
}

void MachineProfileDialogTest::gives_back_the_choice_data()
{
    QTest::addColumn<QString>("pick");    // the start of the line picked
    QTest::addColumn<QString>("answer");  // "ok", "double click" or "cancel"
    QTest::addColumn<QString>("chosen");  // the id given back, "none", or "cancelled"
    // The dialog opens on Grbl and each row picks another line, so an answer that ignored the pick
    // would give back grbl and fail.
    QTest::newRow("ok on klipper") << QStringLiteral("Klipper") << QStringLiteral("ok") << QStringLiteral("klipper");
    QTest::newRow("double click on marlin") << QStringLiteral("Marlin 2") << QStringLiteral("double click")
                                            << QStringLiteral("marlin");
    QTest::newRow("ok on none") << QStringLiteral("None") << QStringLiteral("ok") << QStringLiteral("none");
    QTest::newRow("cancel") << QStringLiteral("FluidNC") << QStringLiteral("cancel") << QStringLiteral("cancelled");
}

// The body comes back as it went in when no field was touched.
void MachineProfileDialogTest::gives_back_the_choice()
{
    QFETCH(QString, pick);
    QFETCH(QString, answer);
    QFETCH(QString, chosen);
    // Must be set up before choose(), which doesn't return until the dialog is closed. Capturing
    // by reference is sound because the answer runs during that call, while the row's variables
    // are alive.
    DialogAnswer<MachineProfileDialog> answering([&](MachineProfileDialog* dialog) {
        QListWidget* list = list_of(dialog);
        // The picked text need only start the line, but it has to fit one line alone; a text that
        // begins two profile names would fail here.
        const QList<QListWidgetItem*> rows = list->findItems(pick, Qt::MatchStartsWith);
        QCOMPARE(rows.size(), 1);
        list->setCurrentItem(rows.front());
        if (answer == u"double click") {
            // The item's rectangle is given in the coordinates of the viewport, so the mouse
            // events go there and not to the list. A plain click comes before the double click, as
            // with a real mouse.
            const QPoint middle = list->visualItemRect(rows.front()).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
            if (dialog->isVisible())
                dialog->reject();  // the double click didn't answer: fail, don't hang
        } else if (answer == u"ok") {
            QTest::keyClick(dialog, Qt::Key_Return);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    // The body passed in has Grbl, Klipper and Marlin settings at once. All of them are expected
    // back whichever profile is picked, also for None, where no planner of its own is chosen.
    const auto result = MachineProfileDialog::choose(profile("grbl"), set_body());
    QVERIFY(answering.answered());
    if (chosen == u"cancelled")
        QVERIFY(!result.has_value());
    else
        QCOMPARE(result, std::optional<MachineChoice>(MachineChoice{
                             chosen == u"none" ? nullptr : profile(chosen.toUtf8().constData()), set_body()}));
}

void MachineProfileDialogTest::status_bar_text()
{
    // The text for a null profile is spelled out here, where the main window shows no label at all
    // until a profile is chosen or read.
    QCOMPARE(ketrun::machine_status_text(profile("grbl")), QStringLiteral("Machine: Grbl 1.1"));
    QCOMPARE(ketrun::machine_status_text(nullptr), QStringLiteral("Machine: None"));
}

void MachineProfileDialogTest::shows_the_body_in_use_data()
{
    QTest::addColumn<bool>("set");  // the body of set_body(), or the defaults
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("plate");
    QTest::addColumn<QString>("motion");  // the motion fields, as motion_texts() joins them
    // The defaults are a height of 40, no touch plate and every motion field empty; no motion
    // settings are shown as blanks, not as factory values.
    QTest::newRow("defaults") << false << "40" << "0" << no_motion_texts;
    QTest::newRow("every value set") << true << "25" << "1.5" << "3000 2500 600 200 150 40 0.05 0.004 80 80 400 25";
}

void MachineProfileDialogTest::shows_the_body_in_use()
{
    QFETCH(bool, set);
    QFETCH(QString, height);
    QFETCH(QString, plate);
    QFETCH(QString, motion);
    MachineProfileDialog dialog(profile("grbl"), set ? set_body() : gcode::MachineBody{});
    QCOMPARE(field(&dialog, "toolchange_height")->text(), height);
    QCOMPARE(field(&dialog, "touch_plate")->text(), plate);
    QCOMPARE(motion_texts(&dialog), motion);
}

void MachineProfileDialogTest::touch_plate_open_only_where_the_firmware_probes_data()
{
    QTest::addColumn<QString>("current");  // the profile the dialog opens with; "none"
    QTest::addColumn<QStringList>("picks");  // the lines selected after it, in turn
    QTest::addColumn<QStringList>("tooltips");  // for each, the start of the plate's tooltip when closed; empty: open
    const QString marlin = QStringLiteral("Marlin 2 can't probe from a file: the tool change only pauses; set the new "
                                          "tool to the old one's zero by hand");
    const QString none = QStringLiteral("Without a profile the tool change is the fixed block");
    // The two lists run in step: tooltips[i] belongs to the profile in picks[i]. The route passes
    // open and closed profiles in turn, so that a field that stayed closed, or a note that stayed
    // visible, after one pick would be caught by the next.
    QTest::newRow("from grbl through the printers") << "grbl"
        << QStringList{"Grbl 1.1", "Marlin 2", "Klipper", "Smoothieware", "grblHAL", "RepRapFirmware", "LinuxCNC"}
        << QStringList{"", marlin, "Klipper can't probe from a file", "Smoothieware can't probe from a file", "", "",
                       ""};
    QTest::newRow("opened on marlin, then fluidnc") << "marlin" << QStringList{"Marlin 2", "FluidNC"}
                                                    << QStringList{marlin, ""};
    // None closes the field for another reason than a firmware that can't probe: without a profile
    // the tool change is a fixed block that uses no plate, and the tooltip has to say that
    // instead.
    QTest::newRow("none and back") << "none" << QStringList{"None", "Grbl 1.1", "None"} << QStringList{none, "", none};
}

void MachineProfileDialogTest::touch_plate_open_only_where_the_firmware_probes()
{
    QFETCH(QString, current);
    QFETCH(QStringList, picks);
    QFETCH(QStringList, tooltips);
    MachineProfileDialog dialog(profile(current.toUtf8().constData()), set_body());
    QListWidget* list = list_of(&dialog);
    QLineEdit* plate = field(&dialog, "touch_plate");
    const auto* note = child<QLabel>(dialog, "touch_plate_note");
    for (qsizetype i = 0; i < picks.size(); ++i) {
        const QList<QListWidgetItem*> rows = list->findItems(picks[i], Qt::MatchExactly);
        QCOMPARE(rows.size(), 1);
        list->setCurrentItem(rows.front());
        // An empty tooltip in the data means that the field is open. Its text must survive being
        // closed, so that going through Marlin and back to Grbl doesn't lose the plate's 1.5 mm.
        QCOMPARE(plate->isEnabled(), tooltips[i].isEmpty());
        QCOMPARE(plate->text(), QStringLiteral("1.5"));  // kept while closed
        if (tooltips[i].isEmpty()) {
            QVERIFY2(plate->toolTip().contains(QStringLiteral("thickness")), qPrintable(plate->toolTip()));
            QVERIFY(note->isHidden());
        } else {
            QVERIFY2(plate->toolTip().startsWith(tooltips[i]), qPrintable(picks[i] + ": " + plate->toolTip()));
            // The reason is given three times over, as tooltip, as description for a screen reader
            // and as the note under the field. The note differs by the full stop at its end.
            QCOMPARE(plate->accessibleDescription(), plate->toolTip());
            QCOMPARE(note->text(), plate->toolTip() + u'.');  // said under the field as well
            QVERIFY(!note->isHidden());
        }
    }
}

void MachineProfileDialogTest::reads_grbls_report_into_the_fields()
{
    DialogAnswer<MachineProfileDialog> answering([](MachineProfileDialog* dialog) {
        // The report must be in the box before the button is clicked. Reading fills the fields but
        // doesn't close the dialog, so the fields and the result line can be checked before
        // Return.
        child<QPlainTextEdit>(*dialog, "motion_report")->setPlainText(grbl_report);
        QTest::mouseClick(child<QPushButton>(*dialog, "read_report"), Qt::LeftButton);
        QCOMPARE(motion_texts(dialog), QStringLiteral("8000 8000 500 500 500 50 0.02 0.002 40 40 188.947 255"));
        // Twelve is three rates, three accelerations, junction deviation, arc tolerance, three
        // steps per mm and the idle delay.
        QCOMPARE(child<QLabel>(*dialog, "report_result")->text(), QStringLiteral("Read the 12 motion settings."));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    // Opened with the default body, so every motion value that comes back was read from the
    // report, while height 40 and plate 0 come back as they were.
    const auto result = MachineProfileDialog::choose(profile("grbl"), {});
    QVERIFY(answering.answered());
    QVERIFY(result.has_value());
    gcode::MotionSettings expected;
    expected.max_rate = {8000, 8000, 500};
    expected.acceleration = {500, 500, 50};
    expected.junction_deviation = 0.02;
    expected.arc_tolerance = 0.002;
    expected.steps_per_mm = {40, 40, 188.947};
    expected.idle_delay_ms = 255;
    QCOMPARE(result->body, (gcode::MachineBody{40, 0, expected}));
}

void MachineProfileDialogTest::report_lines_not_taken_are_named_data()
{
    QTest::addColumn<bool>("set");        // the dialog opens with set_body()'s motion settings, or none
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("said");    // the label under the box
    QTest::addColumn<QString>("motion");  // the fields after Read
    // The joined fields of set_body(); a row that expects this text says that Read changed
    // nothing.
    const QString before = QStringLiteral("3000 2500 600 200 150 40 0.05 0.004 80 80 400 25");
    const QString none_found = QStringLiteral(
        "No motion setting in the report ($11, $12, $110-$112, $120-$122, $100-$102, $1): the fields are unchanged.");
    QTest::newRow("a word for a rate") << true << "$0=10\n$1=30\n$2=0\n$110=fast\n$111=7000\n"
        << "Read 2 of the 12 motion settings; the others are unchanged.\nline 4: $110=fast: not a number; ignored"
        << "3000 7000 600 200 150 40 0.05 0.004 80 80 400 30";
    // Each value is judged by its own rule: an acceleration of 0 is refused as not above zero, a
    // junction deviation is refused only for being negative. The good line after the two bad ones
    // is still taken, so arc tolerance goes from 0.004 to 0.01.
    QTest::newRow("zero and negative") << true << "$120=0\n$11=-0.01\n$12=0.01\n"
        << "Read 1 of the 12 motion settings; the others are unchanged.\n"
           "line 1: $120=0: must be more than 0; ignored\nline 2: $11=-0.01: must not be negative; ignored"
        << "3000 2500 600 200 150 40 0.05 0.01 80 80 400 25";
    // One axis alone is enough here, since the fields for X and Z already hold 80 and 400 and the
    // three stay complete.
    QTest::newRow("steps of one axis") << true << "$101=40\n"
        << "Read 1 of the 12 motion settings; the others are unchanged." << "3000 2500 600 200 150 40 0.05 0.004 80 40 400 25";
    // Grbl keeps this setting in a byte, so 300 is refused and the fields stay as they were. With
    // nothing taken, the result starts with the text for no setting found and then names the line.
    QTest::newRow("an idle delay Grbl can't hold") << true << "$1=300\n"
        << none_found + "\nline 1: $1=300: must be a whole number from 0 to 255; ignored" << before;
    // A step value read into empty fields brings in the other two axes, as all three are needed
    // together: X is the 40 read, Y and Z the factory 250. The rates, accelerations, junction
    // deviation and arc tolerance are filled in the same way.
    QTest::newRow("steps into empty fields") << false << "$100=40\n$1=255\n"
        << "Read 2 of the 12 motion settings; the others kept their values, or took Grbl's factory values where they "
           "had none."
        << "500 500 500 10 10 10 0.01 0.002 40 250 250 255";
    QTest::newRow("no motion setting") << true << "Grbl 1.1h ['$' for help]\n$0=10\nok\n" << none_found << before;
    // Nothing after the equals sign is not a number, and is not read as 0. The line is named
    // although no setting was taken.
    QTest::newRow("only a bad one") << true << "$122=\n" << none_found + "\nline 1: $122=: not a number; ignored"
                                    << before;
    QTest::newRow("empty box") << true << "" << none_found << before;
    QTest::newRow("one setting into empty fields") << false << "$110=9000\n"
        << "Read 1 of the 12 motion settings; the others kept their values, or took Grbl's factory values where they "
           "had none."
        << "9000 500 500 10 10 10 0.01 0.002    ";  // no steps and no idle delay: none are made up
    // Without a single motion setting found, no factory values are filled in either, so the twelve
    // fields stay empty and the time keeps going without a planner.
    QTest::newRow("nothing into empty fields") << false << "$0=10\n" << none_found << no_motion_texts;
}

void MachineProfileDialogTest::report_lines_not_taken_are_named()
{
    QFETCH(bool, set);
    QFETCH(QString, report);
    QFETCH(QString, said);
    QFETCH(QString, motion);
    // Not shown and not run by choose(): Read works on the fields at once, so a click and a look
    // at the texts are enough.
    MachineProfileDialog dialog(profile("grbl"), set ? set_body() : gcode::MachineBody{});
    child<QPlainTextEdit>(dialog, "motion_report")->setPlainText(report);
    child<QPushButton>(dialog, "read_report")->click();
    QCOMPARE(child<QLabel>(dialog, "report_result")->text(), said);
    QCOMPARE(motion_texts(&dialog), motion);
}

void MachineProfileDialogTest::ok_checks_every_value_data()
{
    QTest::addColumn<QString>("profile_id");
    QTest::addColumn<QString>("name");      // the field typed in; the dialog opens with set_body()
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");   // the message; empty: OK takes it
    QTest::newRow("height a word") << "grbl" << "toolchange_height" << "high"
                                   << "Tool-change height (mm): 'high' is not a number";
    // The height has to be above zero, while the touch plate may be 0, which stands for having
    // none.
    QTest::newRow("height zero") << "grbl" << "toolchange_height" << "0"
                                 << "Tool-change height (mm): '0' is not above zero";
    QTest::newRow("height empty") << "grbl" << "toolchange_height" << "" << "Tool-change height (mm): no value";
    // Blanks around the number are no fault; " 30.5 " is taken.
    QTest::newRow("height with blanks") << "grbl" << "toolchange_height" << " 30.5 " << "";
    QTest::newRow("plate negative") << "grbl" << "touch_plate" << "-1" << "Touch plate (mm): '-1' is below zero";
    QTest::newRow("plate zero: no plate") << "grbl" << "touch_plate" << "0" << "";
    // A closed field isn't checked. With Marlin selected the plate isn't used, so a word in it
    // must not keep the user from pressing OK.
    QTest::newRow("plate closed on marlin: not checked") << "marlin" << "touch_plate" << "x" << "";
    QTest::newRow("rate a word") << "grbl" << "max_rate_x" << "fast" << "X max rate (mm/min): 'fast' is not a number";
    // The decimal sign is a point. 8000,5 is refused instead of being read as 8000 or as 80005.
    QTest::newRow("rate with a comma") << "grbl" << "max_rate_y" << "8000,5"
                                       << "Y max rate (mm/min): '8000,5' is not a number";
    QTest::newRow("acceleration zero") << "grbl" << "acceleration_z" << "0"
                                       << "Z acceleration (mm/s²): '0' is not above zero";
    QTest::newRow("junction deviation zero") << "grbl" << "junction_deviation" << "0" << "";
    QTest::newRow("junction deviation negative") << "grbl" << "junction_deviation" << "-0.01"
                                                 << "Junction deviation (mm): '-0.01' is below zero";
    QTest::newRow("arc tolerance zero") << "grbl" << "arc_tolerance" << "0"
                                        << "Arc tolerance (mm): '0' is not above zero";
    // The other motion fields hold the values of set_body(), so a single empty one makes the set
    // incomplete. All of them empty would be taken, as clear_leaves_no_motion_settings() shows.
    QTest::newRow("one motion value missing") << "grbl" << "acceleration_y" << ""
        << "Y acceleration (mm/s²): no value: fill in every motion setting, or Clear them all";
    // A number parser may accept inf; an endless rate is no rate to plan with, so it gets the same
    // message as a word.
    QTest::newRow("infinite") << "grbl" << "max_rate_z" << "inf" << "Z max rate (mm/min): 'inf' is not a number";
    // The steps have an all-or-none rule of their own within the motion settings, which is why the
    // message differs from that for a missing acceleration.
    QTest::newRow("steps of one axis missing") << "grbl" << "steps_per_mm_y" << ""
        << "Y steps per mm: no value: fill in all three steps per mm, or none";
    QTest::newRow("steps zero") << "grbl" << "steps_per_mm_z" << "0" << "Z steps per mm: '0' is not above zero";
    QTest::newRow("idle delay empty: none") << "grbl" << "idle_delay" << "" << "";
    QTest::newRow("idle delay 255: motors kept on") << "grbl" << "idle_delay" << "255" << "";
    // One above the top of the range 0 to 255. The row before has 255 taken, so the two hold the
    // border from both sides.
    QTest::newRow("idle delay beyond a byte") << "grbl" << "idle_delay" << "256"
        << "Idle delay (ms): '256' is not a whole number of milliseconds from 0 to 255";
    QTest::newRow("idle delay a fraction") << "grbl" << "idle_delay" << "2.5"
        << "Idle delay (ms): '2.5' is not a whole number of milliseconds from 0 to 255";
    // Which fields are checked depends on the profile selected. Bad text in the hidden part of
    // another planner is passed over, here in both directions.
    QTest::newRow("klipper: grbl's fields hidden, not checked") << "klipper" << "max_rate_x" << "fast" << "";
    QTest::newRow("grbl: klipper's fields hidden, not checked") << "grbl" << "klipper_max_velocity" << "fast" << "";
    QTest::newRow("max_velocity a word") << "klipper" << "klipper_max_velocity" << "fast"
                                         << "max_velocity (mm/s): 'fast' is not a number";
    // Klipper needs two values, max_velocity and max_accel; its other fields may be left empty and
    // OK still takes them.
    QTest::newRow("max_accel missing") << "klipper" << "klipper_max_accel" << ""
        << "max_accel (mm/s²): no value: Klipper needs max_velocity and max_accel; fill them in, or Clear every field";
    QTest::newRow("max_accel zero") << "klipper" << "klipper_max_accel" << "0"
                                    << "max_accel (mm/s²): '0' is not above zero";
    // The ratio may be 0 but has to stay below 1, so 1 itself is refused.
    QTest::newRow("cruise ratio 1") << "klipper" << "klipper_minimum_cruise_ratio" << "1"
                                    << "minimum_cruise_ratio: '1' is not a ratio of at least 0 and below 1";
    QTest::newRow("cruise ratio 0") << "klipper" << "klipper_minimum_cruise_ratio" << "0" << "";
    QTest::newRow("cruise ratio empty: Klipper's") << "klipper" << "klipper_minimum_cruise_ratio" << "" << "";
    QTest::newRow("square corner 0") << "klipper" << "klipper_square_corner_velocity" << "0" << "";
    QTest::newRow("square corner negative") << "klipper" << "klipper_square_corner_velocity" << "-1"
                                            << "square_corner_velocity (mm/s): '-1' is below zero";
    // A Z limit may equal the overall limit but not exceed it: against the 300 of set_body(), 300
    // is taken and 300.5 refused. The message quotes the limit, so it changes when set_body()
    // does.
    QTest::newRow("z speed at max_velocity") << "klipper" << "klipper_max_z_velocity" << "300" << "";
    QTest::newRow("z speed above max_velocity") << "klipper" << "klipper_max_z_velocity" << "300.5"
                                                << "max_z_velocity (mm/s): '300.5' is above max_velocity (300)";
    QTest::newRow("z acceleration above max_accel") << "klipper" << "klipper_max_z_accel" << "4000"
                                                    << "max_z_accel (mm/s²): '4000' is above max_accel (3000)";
    QTest::newRow("z acceleration empty: max_accel") << "klipper" << "klipper_max_z_accel" << "" << "";
    QTest::newRow("resolution zero") << "klipper" << "klipper_arc_resolution" << "0"
                                     << "[gcode_arcs] resolution (mm): '0' is not above zero";
    QTest::newRow("marlin: grbl's fields hidden, not checked") << "marlin" << "max_rate_x" << "fast" << "";
    QTest::newRow("grbl: marlin's fields hidden, not checked") << "grbl" << "marlin_max_feedrate_x" << "fast" << "";
    QTest::newRow("M203 a word") << "marlin" << "marlin_max_feedrate_x" << "fast"
                                 << "M203 X max feedrate (mm/s): 'fast' is not a number";
    QTest::newRow("M201 zero") << "marlin" << "marlin_max_acceleration_z" << "0"
                               << "M201 Z max acceleration (mm/s²): '0' is not above zero";
    // For Marlin an empty field is no gap: the setting takes its default, even for one axis alone.
    // Grbl's steps per mm, in contrast, need all three axes or none.
    QTest::newRow("M92 empty: Marlin's") << "marlin" << "marlin_steps_per_mm_z" << "" << "";
    QTest::newRow("M205 B negative") << "marlin" << "marlin_min_segment_time" << "-1"
                                     << "M205 B min segment time (µs): '-1' is below zero";
    QTest::newRow("M205 T zero") << "marlin" << "marlin_min_travel_feedrate" << "0" << "";
    // Marlin's M205 J takes 0.01 to 0.3, both ends included.
    QTest::newRow("M205 J at the top of Marlin's range") << "marlin" << "marlin_junction_deviation" << "0.3" << "";
    QTest::newRow("M205 J at the bottom of Marlin's range") << "marlin" << "marlin_junction_deviation" << "0.01" << "";
    QTest::newRow("M205 J above Marlin's range") << "marlin" << "marlin_junction_deviation" << "0.31"
        << "M205 J junction deviation (mm): '0.31' is outside the 0.01 to 0.3 Marlin takes";
    // Just under the lower end. Together with the rows for 0.01, 0.3 and 0.31 this fixes both ends
    // of the range.
    QTest::newRow("M205 J below Marlin's range") << "marlin" << "marlin_junction_deviation" << "0.009"
        << "M205 J junction deviation (mm): '0.009' is outside the 0.01 to 0.3 Marlin takes";
    QTest::newRow("jerk zero") << "marlin" << "marlin_jerk_x" << "0" << "";
    QTest::newRow("jerk negative") << "marlin" << "marlin_jerk_z" << "-0.3" << "M205 Z jerk (mm/s): '-0.3' is below zero";
}

// A bad value keeps the dialog open, marks its field, takes the focus to it
// and says why; editing the field takes the mark away.
void MachineProfileDialogTest::ok_checks_every_value()
{
    QFETCH(QString, profile_id);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    bool still_open = false;
    DialogAnswer<MachineProfileDialog> answering([&](MachineProfileDialog* dialog) {
        // The field is typed into and Return goes to the dialog, as OK would be reached from the
        // keyboard. When OK takes the value the dialog is closed and there is nothing more to look
        // at, hence the early return below.
        QLineEdit* typed = field(dialog, name);
        typed->setText(text);
        QTest::keyClick(dialog, Qt::Key_Return);
        still_open = dialog->isVisible();
        if (!still_open)
            return;
        const auto* problems = child<QLabel>(*dialog, "problems");
        QVERIFY(problems->isVisible());
        QCOMPARE(problems->text(), problem);
        QVERIFY(is_marked(typed));
        QCOMPARE(dialog->focusWidget(), typed);
        // One key is enough to take the mark away, though the text may still be bad, as with
        // fast1. The mark belongs to the last OK and isn't set again before the next one.
        QTest::keyClick(typed, Qt::Key_1);
        QVERIFY(!is_marked(typed));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    const auto result = MachineProfileDialog::choose(profile(profile_id.toUtf8().constData()), set_body());
    QVERIFY(answering.answered());
    // An empty problem means that OK took the value: the dialog has closed and a result came back.
    // Otherwise it stayed open and was cancelled with Escape, so there is none.
    QCOMPARE(still_open, !problem.isEmpty());
    QCOMPARE(result.has_value(), problem.isEmpty());
}

void MachineProfileDialogTest::clear_leaves_no_motion_settings()
{
    DialogAnswer<MachineProfileDialog> answering([](MachineProfileDialog* dialog) {
        field(dialog, "max_rate_x")->setText("fast");  // a bad value Clear takes away
        QTest::mouseClick(child<QPushButton>(*dialog, "clear_motion"), Qt::LeftButton);
        QCOMPARE(motion_texts(dialog), no_motion_texts);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    const auto result = MachineProfileDialog::choose(profile("grbl"), set_body());
    QVERIFY(answering.answered());
    QVERIFY(result.has_value());
    // Clear under Grbl's fields takes away Grbl's motion settings and leaves the rest: height 25,
    // plate 1.5 and the settings for Klipper and Marlin come back as they went in.
    QCOMPARE(result->body, (gcode::MachineBody{25, 1.5, std::nullopt, set_body().klipper, set_body().marlin}));
}

// Without steps per millimetre and without an idle delay the motion settings
// still go: the time is then planned off the step grid, holding nothing.
void MachineProfileDialogTest::steps_and_idle_delay_may_be_left_empty()
{
    DialogAnswer<MachineProfileDialog> answering([](MachineProfileDialog* dialog) {
        // All three steps are emptied together; one or two left over would make OK refuse.
        for (const char* key : {"steps_per_mm_x", "steps_per_mm_y", "steps_per_mm_z", "idle_delay"})
            field(dialog, key)->clear();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    const auto result = MachineProfileDialog::choose(profile("grbl"), set_body());
    QVERIFY(answering.answered());
    QVERIFY(result.has_value());
    gcode::MachineBody expected = set_body();
    // The motion settings themselves must remain. What is reset is the optional steps and idle
    // delay inside them, which an empty field gives back as unset and not as 0.
    expected.motion->steps_per_mm.reset();
    expected.motion->idle_delay_ms.reset();
    QCOMPARE(result->body, expected);
}

void MachineProfileDialogTest::note_says_what_the_time_uses_data()
{
    QTest::addColumn<bool>("set");           // the dialog opens with set_body()'s motion settings, or none
    QTest::addColumn<QStringList>("typed");  // "key=text" typed, or "clear" for Clear, in turn
    QTest::addColumn<bool>("report");        // then Grbl's report read
    QTest::addColumn<QString>("note");
    const QString planner = QStringLiteral("The time: Grbl's planner with these settings, ");
    const QString not_usable = QStringLiteral("Not usable yet: OK takes every motion setting or none.");
    QTest::newRow("all empty") << false << QStringList{} << false
                               << "All empty: no motion settings; the time is the length at the feed.";
    // All fields are set, so the note names both effects: steps per mm put the plan on the step
    // grid, and an idle delay of 25 adds 25 ms at each stop.
    QTest::newRow("every value") << true << QStringList{} << false << planner + "on the step grid, 25 ms idle at each stop.";
    // Without steps the plan leaves the grid. The idle time is missing from the text because 255
    // keeps the motors on, so nothing is waited for at a stop.
    QTest::newRow("no steps, motors kept on")
        << true << QStringList{"steps_per_mm_x=", "steps_per_mm_y=", "steps_per_mm_z=", "idle_delay=255"} << false
        << planner + "off the step grid (no steps per mm).";
    // Two faults at once: the bad rate is listed by its label, while the incomplete steps get a
    // sentence of their own, since they may also be left empty as a group.
    QTest::newRow("a bad rate, steps of two axes") << true << QStringList{"max_rate_x=fast", "steps_per_mm_y="} << false
        << not_usable + " Empty or bad: X max rate (mm/min). Steps per mm: all three or none.";
    // One value typed into empty fields makes the rest needed. Seven are listed, everything but
    // the arc tolerance itself and the steps and idle delay, which may stay empty.
    QTest::newRow("one value typed") << false << QStringList{"arc_tolerance=0.01"} << false
        << not_usable + " Empty or bad: X max rate (mm/min), Y max rate (mm/min), Z max rate (mm/min), "
                        "X acceleration (mm/s²), Y acceleration (mm/s²), Z acceleration (mm/s²), Junction deviation (mm).";
    // The report holds steps per mm and an idle delay of 255, so the note says on the step grid
    // and mentions no idle time.
    QTest::newRow("a report pasted and read") << false << QStringList{} << true << planner + "on the step grid.";
    QTest::newRow("cleared after typing") << true << QStringList{"max_rate_x=fast", "clear"} << false
                                          << "All empty: no motion settings; the time is the length at the feed.";
}

// The note under the fields follows each edit, Read and Clear.
void MachineProfileDialogTest::note_says_what_the_time_uses()
{
    QFETCH(bool, set);
    QFETCH(QStringList, typed);
    QFETCH(bool, report);
    QFETCH(QString, note);
    MachineProfileDialog dialog(profile("grbl"), set ? set_body() : gcode::MachineBody{});
    for (const QString& edit : typed) {
        // Handled first because it is a button and not a field: it has no equals sign and would
        // find no line edit of that name.
        if (edit == QStringLiteral("clear")) {
            child<QPushButton>(dialog, "clear_motion")->click();
            continue;
        }
        QLineEdit* edited = field(&dialog, edit.section(u'=', 0, 0));
        // All the text is selected so that the keys replace it instead of adding to it. For an
        // empty text there are no keys to send, so Delete has to remove the selection.
        edited->selectAll();
        const QString text = edit.section(u'=', 1);
        if (text.isEmpty())
            QTest::keyClick(edited, Qt::Key_Delete);
        else
            QTest::keyClicks(edited, text);
    }
    // Read comes after the typing, so the note must follow the last change, whichever way it was
    // made.
    if (report) {
        child<QPlainTextEdit>(dialog, "motion_report")->setPlainText(grbl_report);
        child<QPushButton>(dialog, "read_report")->click();
    }
    QCOMPARE(child<QLabel>(dialog, "motion_note")->text(), note);
}

// What a screen reader says for each control: a name of its own.
void MachineProfileDialogTest::every_control_has_a_name()
{
    MachineProfileDialog dialog(profile("grbl"), set_body());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList names;
    // findChildren() goes through all levels and also finds hidden widgets. With Grbl selected the
    // fields for Klipper and Marlin are therefore looked at as well, and a name has to be the only
    // one in the whole dialog, not just in the part shown.
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QAbstractButton*>(control) &&
            !qobject_cast<QPlainTextEdit*>(control) && !qobject_cast<QListWidget*>(control))
            continue;
        const QString said = accessible_name(control);
        QVERIFY2(!said.isEmpty(), qPrintable("No name for " + control->objectName()));
        // Labels that would read alike have to differ: Grbl's is Junction deviation (mm), Marlin's
        // is M205 J junction deviation (mm).
        QVERIFY2(!names.contains(said), qPrintable("Two controls named " + said));
        names << said;
    }
    // A sample of exact names from each part, so that a name can't be just any text. They are read
    // as UTF-8 because of the characters ² and µ.
    for (const char* said : {"Tool-change height (mm)", "Touch plate (mm)", "X max rate (mm/min)",
                             "Z acceleration (mm/s²)", "Junction deviation (mm)", "Arc tolerance (mm)",
                             "X steps per mm", "Z steps per mm", "Idle delay (ms)",
                             "Grbl's $$ report", "Read the $$ report", "Clear the motion settings", "Machine profiles",
                             "max_velocity (mm/s)", "max_accel (mm/s²)", "minimum_cruise_ratio",
                             "square_corner_velocity (mm/s)", "max_z_velocity (mm/s)", "max_z_accel (mm/s²)",
                             "[gcode_arcs] resolution (mm)", "Klipper's printer.cfg", "Read printer.cfg",
                             "Clear the Klipper settings", "M92 X steps per mm", "M203 Z max feedrate (mm/s)",
                             "M204 P print acceleration (mm/s²)", "M204 T travel acceleration (mm/s²)",
                             "M205 B min segment time (µs)", "M205 T min travel feedrate (mm/s)",
                             "M205 J junction deviation (mm)", "M205 Y jerk (mm/s)", "Marlin's M503 report",
                             "Read the M503 report", "Clear the Marlin settings"})
        QVERIFY2(names.contains(QString::fromUtf8(said)), said);
}

void MachineProfileDialogTest::the_planners_own_fields_shown_while_it_is_selected_data()
{
    QTest::addColumn<QString>("current");     // the profile the dialog opens with
    QTest::addColumn<QStringList>("picks");   // the lines selected after it, in turn
    QTest::addColumn<QStringList>("parts");   // for each, the one motion part shown
    // The first pick is the profile the dialog opened with, so the first round of the loop checks
    // the part shown at opening. Coming back to it at the end checks that the switch works in both
    // directions.
    QTest::newRow("opened on grbl, klipper, marlin and back")
        << "grbl" << QStringList{"Grbl 1.1", "Klipper", "Marlin 2", "Grbl 1.1"}
        << QStringList{"motion_part", "klipper_part", "marlin_part", "motion_part"};
    // None and Smoothieware have no part of their own and show Grbl's, as FluidNC does in the row
    // below.
    QTest::newRow("opened on klipper, the others and back")
        << "klipper" << QStringList{"Klipper", "Marlin 2", "None", "Smoothieware", "Klipper"}
        << QStringList{"klipper_part", "marlin_part", "motion_part", "motion_part", "klipper_part"};
    QTest::newRow("opened on marlin, fluidnc and back") << "marlin" << QStringList{"Marlin 2", "FluidNC", "Marlin 2"}
                                                        << QStringList{"marlin_part", "motion_part", "marlin_part"};
}

// One part at a time, each keeping what was typed in it while hidden.
void MachineProfileDialogTest::the_planners_own_fields_shown_while_it_is_selected()
{
    QFETCH(QString, current);
    QFETCH(QStringList, picks);
    QFETCH(QStringList, parts);
    MachineProfileDialog dialog(profile(current.toUtf8().constData()), set_body());
    // One change in each part, to a value different from that of set_body(): 3000 to 5000, 3000 to
    // 2500 and 10 to 12. Two of the fields are hidden while this is typed.
    field(&dialog, "max_rate_x")->setText("5000");
    field(&dialog, "klipper_max_accel")->setText("2500");
    field(&dialog, "marlin_max_feedrate_z")->setText("12");
    for (qsizetype i = 0; i < picks.size(); ++i) {
        pick(&dialog, picks[i]);
        // All three parts are asked about after each pick, so two shown together, or none, fails
        // as well as the wrong one.
        for (const char* part : {"motion_part", "klipper_part", "marlin_part"})
            QVERIFY2(shown(&dialog, part) == (parts[i] == QLatin1String(part)), qPrintable(picks[i] + ": " + part));
        // The texts of all parts are read, hidden ones included: switching must neither reset a
        // part to what the dialog opened with nor copy values into another.
        QCOMPARE(motion_texts(&dialog), QStringLiteral("5000 2500 600 200 150 40 0.05 0.004 80 80 400 25"));
        QCOMPARE(klipper_texts(&dialog), QStringLiteral("300 2500 0.4 6 15 100 0.5"));
        QCOMPARE(marlin_texts(&dialog), QStringLiteral("100 100 800 50 40 12 500 400 50 600 400 10000 1 2 0.02   "));
    }
}

void MachineProfileDialogTest::reads_printer_cfg_into_the_klipper_fields_data()
{
    QTest::addColumn<bool>("set");       // the dialog opens with set_body()'s Klipper settings, or none
    QTest::addColumn<QString>("config");  // pasted into the box
    QTest::addColumn<QString>("said");    // the label under the box
    QTest::addColumn<QString>("klipper"); // the fields after Read
    // Unlike Grbl's report, which is taken line by line, a printer.cfg is taken whole or not at
    // all. One bad line leaves all fields alone.
    const QString nothing_taken = QStringLiteral("Nothing taken: the fields are unchanged.\n");
    // Seven settings count: five of [printer] with a colon, one with an equals sign and the
    // resolution of [gcode_arcs]. The comment after max_velocity is cut off, and lines such as
    // kinematics or rotation_distance are passed over without a complaint.
    QTest::newRow("sections, comments and a section of another kind") << false <<
        "# printer.cfg of the router\n"
        "[stepper_x]\n"
        "step_pin: PF0\n"
        "rotation_distance: 40\n"
        "\n"
        "[printer]\n"
        "kinematics: cartesian\n"
        "max_velocity: 250   # mm/s\n"
        "max_accel: 2000\n"
        "minimum_cruise_ratio: 0.3\n"
        "; corners\n"
        "square_corner_velocity = 8\n"
        "max_z_velocity: 12\n"
        "max_z_accel: 80\n"
        "\n"
        "[gcode_arcs]\n"
        "resolution: 0.2\n"
        << "Read 7 settings; those the text doesn't give are Klipper's defaults." << "250 2000 0.3 8 12 80 0.2";
    // printer.cfg is the whole of it: what it doesn't give is Klipper's, not the fields' before.
    QTest::newRow("only the needed ones, over set fields") << true << "[printer]\nmax_velocity: 200\nmax_accel: 1500\n"
        << "Read 2 settings; those the text doesn't give are Klipper's defaults." << "200 1500 0.5 5   1";
    // The good max_velocity of 250 isn't taken either, so the fields keep 300. The comment line
    // counts, which makes the bad line the fourth.
    QTest::newRow("a word for a value") << true << "[printer]\nmax_velocity: 250\n# the acceleration\nmax_accel: fast\n"
        << nothing_taken + "line 4: max_accel: \"fast\" is not a number" << set_klipper_texts;
    // Compared with the max_velocity in the pasted text, 250, and not with the 300 in the fields,
    // where a Z speed of 300 would just pass.
    QTest::newRow("z faster than the top speed") << true
        << "[printer]\nmax_velocity: 250\nmax_accel: 2000\nmax_z_velocity: 300\n"
        << nothing_taken + "line 4: max_z_velocity must be at most max_velocity" << set_klipper_texts;
    // Lines before any section heading are looked at as well; what is missed here is max_accel. As
    // nothing is taken, the empty fields don't get the 250.
    QTest::newRow("without max_accel, into empty fields") << false << "max_velocity: 250\n"
        << nothing_taken + "no max_accel in [printer]: Klipper needs it" << no_klipper_texts;
    // Having no setting at all is told apart from having a bad one: the text names the sections
    // that were looked for.
    QTest::newRow("no motion setting") << true << "[stepper_x]\nrotation_distance: 40\n"
        << "No motion setting of [printer] or [gcode_arcs] in the text: the fields are unchanged." << set_klipper_texts;
}

void MachineProfileDialogTest::reads_printer_cfg_into_the_klipper_fields()
{
    QFETCH(bool, set);
    QFETCH(QString, config);
    QFETCH(QString, said);
    QFETCH(QString, klipper);
    // Only Klipper's settings are left out for an empty start; Grbl's and Marlin's stay in the
    // body.
    gcode::MachineBody body = set_body();
    if (!set)
        body.klipper.reset();
    MachineProfileDialog dialog(profile("klipper"), body);
    child<QPlainTextEdit>(dialog, "klipper_config")->setPlainText(config);
    child<QPushButton>(dialog, "read_klipper_config")->click();
    QCOMPARE(child<QLabel>(dialog, "klipper_config_result")->text(), said);
    QCOMPARE(klipper_texts(&dialog), klipper);
}

void MachineProfileDialogTest::ok_takes_the_motion_settings_shown_data()
{
    QTest::addColumn<QString>("current");         // the dialog opens with it and set_body()
    QTest::addColumn<QStringList>("edits");       // as edit() does them
    QTest::addColumn<gcode::MachineBody>("body"); // what OK gives back
    // Two of the three edits are expected back. The Grbl rate of 5000 is typed into the hidden
    // part, so its value stays 3000, and the emptied max_z_accel comes back unset, not as 0.
    gcode::MachineBody typed = set_body();
    typed.klipper->max_velocity = 400;
    typed.klipper->max_z_accel.reset();
    QTest::newRow("klipper's typed, grbl's kept") << "klipper"
        << QStringList{"klipper_max_velocity=400", "klipper_max_z_accel=", "max_rate_x=5000"} << typed;
    // After Clear the two needed values are typed again. The fields left empty give the default
    // members of KlipperSettings, not those the dialog opened with.
    gcode::MachineBody defaults = set_body();
    defaults.klipper = gcode::KlipperSettings{200, 1500};
    QTest::newRow("klipper's empty fields: its defaults") << "klipper"
        << QStringList{"clear_klipper", "klipper_max_velocity=200", "klipper_max_accel=1500"} << defaults;
    // With every field empty there are no Klipper settings at all, which is different from
    // settings made of defaults.
    gcode::MachineBody cleared = set_body();
    cleared.klipper.reset();
    QTest::newRow("klipper's cleared") << "klipper" << QStringList{"clear_klipper"} << cleared;
    // Used for two rows. The 400 typed for Klipper, or the 99 for Marlin, is dropped because
    // Grbl's part is shown at OK; just the Grbl rate of 5000 is new.
    gcode::MachineBody grbl_typed = set_body();
    grbl_typed.motion->max_rate[0] = 5000;
    QTest::newRow("klipper's typed, then grbl chosen") << "grbl"
        << QStringList{"pick=Klipper", "klipper_max_velocity=400", "pick=Grbl 1.1", "max_rate_x=5000"} << grbl_typed;
    // The bad rate was typed before its part was hidden. It must neither stop OK nor spoil the
    // Grbl settings, which come back as they went in.
    gcode::MachineBody accel = set_body();
    accel.klipper->max_accel = 2500;
    QTest::newRow("a bad grbl value left behind") << "grbl"
        << QStringList{"max_rate_x=fast", "pick=Klipper", "klipper_max_accel=2500"} << accel;
    // The numbers of marlin_m503 in the order of the members: steps, max feedrates, max
    // accelerations, print and travel acceleration, then M205 B, S, T and J. The R value 3000 is
    // in the report but has no member here.
    gcode::MachineBody m503 = set_body();
    m503.marlin = gcode::MarlinSettings{{80, 80, 400}, {120, 100, 8}, {1500, 1200, 60}, 1000, 800, 15000, 0, 0.5, 0.05};
    QTest::newRow("marlin's M503 read") << "marlin" << QStringList{"marlin_report=" + marlin_m503, "read_marlin_report"}
                                        << m503;
    // A jerk filled is a build with classic jerk: the other axes' jerk Marlin's.
    gcode::MachineBody jerk = set_body();
    // Starts from Marlin's defaults, as every field was cleared. Typing 0.5 for Z alone gives a
    // jerk of 10, 10 and 0.5: X and Y are filled in, since a jerk exists for all three axes or not
    // at all.
    jerk.marlin = gcode::MarlinSettings{};
    jerk.marlin->junction_deviation = 0.05;
    jerk.marlin->jerk = {10, 10, 0.5};
    QTest::newRow("marlin's empty fields: its defaults, one jerk typed") << "marlin"
        << QStringList{"clear_marlin", "marlin_junction_deviation=0.05", "marlin_jerk_z=0.5"} << jerk;
    gcode::MachineBody no_marlin = set_body();
    no_marlin.marlin.reset();
    QTest::newRow("marlin's cleared") << "marlin" << QStringList{"clear_marlin"} << no_marlin;
    QTest::newRow("marlin's typed, then grbl chosen") << "grbl"
        << QStringList{"pick=Marlin 2", "marlin_max_feedrate_x=99", "pick=Grbl 1.1", "max_rate_x=5000"} << grbl_typed;
    // The same as the Klipper row with a bad Grbl value, now for Marlin: 900 is taken and the bad
    // rate left alone.
    gcode::MachineBody travel = set_body();
    travel.marlin->travel_acceleration = 900;
    QTest::newRow("a bad grbl value left behind, marlin's typed") << "grbl"
        << QStringList{"max_rate_x=fast", "pick=Marlin 2", "marlin_travel_acceleration=900"} << travel;
}

// OK reads the motion settings of the part shown, the other part's settings
// as the dialog opened with them.
void MachineProfileDialogTest::ok_takes_the_motion_settings_shown()
{
    QFETCH(QString, current);
    QFETCH(QStringList, edits);
    QFETCH(gcode::MachineBody, body);
    // Filled when OK was refused, so that the failure message can give the dialog's own reason.
    QString refused;
    DialogAnswer<MachineProfileDialog> answering([&](MachineProfileDialog* dialog) {
        edit(dialog, edits);
        QTest::keyClick(dialog, Qt::Key_Return);
        // A dialog that is still open has to be closed here, or choose() would never return.
        if (dialog->isVisible()) {
            refused = child<QLabel>(*dialog, "problems")->text();
            dialog->reject();
        }
    });
    const auto result = MachineProfileDialog::choose(profile(current.toUtf8().constData()), set_body());
    QVERIFY(answering.answered());
    QVERIFY2(result.has_value(), qPrintable("OK refused: " + refused));
    // Klipper's and Marlin's settings are compared before the whole body because toString() above
    // can spell out their values. The last comparison then covers the height, the plate and Grbl's
    // settings too.
    QCOMPARE(result->body.klipper, body.klipper);
    QCOMPARE(result->body.marlin, body.marlin);
    QCOMPARE(result->body, body);
}

// A Grbl field marked by an earlier OK stays marked while hidden; the focus
// goes to the bad field the user can see.
void MachineProfileDialogTest::refused_ok_goes_to_the_bad_field_shown()
{
    MachineProfileDialog dialog(profile("grbl"), set_body());
    // Shown and waited for, because the test asks for the focus, which a hidden dialog doesn't
    // move for a user to see.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    edit(&dialog, {"max_rate_x=fast"});
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(is_marked(field(&dialog, "max_rate_x")));
    // Now there are two bad fields, max_rate_x hidden and klipper_max_accel visible. Going to the
    // first marked field in the dialog would pick the hidden one, and the user would see no reason
    // for the refusal.
    edit(&dialog, {"pick=Klipper", "klipper_max_accel=0"});
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(child<QLabel>(dialog, "problems")->text(), QStringLiteral("max_accel (mm/s²): '0' is not above zero"));
    // The message and the focus have to speak of the same field.
    QCOMPARE(dialog.focusWidget(), field(&dialog, "klipper_max_accel"));
}

void MachineProfileDialogTest::klipper_note_says_what_the_time_uses_data()
{
    QTest::addColumn<bool>("set");           // the dialog opens with set_body()'s Klipper settings, or none
    QTest::addColumn<QStringList>("edits");  // as edit() does them
    QTest::addColumn<QString>("note");
    // The empty note also tells what filling in the fields would change, as it is what a new user
    // sees first.
    const QString empty = QStringLiteral("All empty: no Klipper settings; the time is the length at the feed. With "
                                         "them it is Klipper's planner: the moves planned as Klipper's host plans them.");
    const QString planner = QStringLiteral("The time: Klipper's planner with these settings, the moves planned as "
                                           "Klipper's host plans them. All empty: the length at the feed.");
    const QString not_usable = QStringLiteral("Not usable yet: OK takes max_velocity and max_accel with the others "
                                              "good or empty, or no field at all. Empty or bad: ");
    QTest::newRow("all empty") << false << QStringList{} << empty;
    QTest::newRow("every value") << true << QStringList{} << planner;
    // The two values Klipper needs give the same note as a full set: the optional fields left
    // empty are no fault and aren't listed.
    QTest::newRow("only the needed ones") << false << QStringList{"klipper_max_velocity=200", "klipper_max_accel=1500"}
                                          << planner;
    // One optional value makes the two needed ones missing, and both are listed in the order of
    // the fields.
    QTest::newRow("one value typed") << false << QStringList{"klipper_arc_resolution=0.1"}
                                     << not_usable + "max_velocity (mm/s), max_accel (mm/s²).";
    // A ratio of 1 is bad by itself. The Z speed of 301 is a good number but lies above the 300 of
    // set_body(), so the reason is added in brackets behind its label.
    QTest::newRow("a bad ratio, z faster than the top speed") << true
        << QStringList{"klipper_minimum_cruise_ratio=1", "klipper_max_z_velocity=301"}
        << not_usable + "minimum_cruise_ratio, max_z_velocity (mm/s) (above max_velocity).";
    // The settings arrive through the button and not by typing, and the note has to follow that as
    // well.
    QTest::newRow("printer.cfg read") << false
        << QStringList{"klipper_config=[printer]\nmax_velocity: 200\nmax_accel: 900\n", "read_klipper_config"} << planner;
    QTest::newRow("cleared after typing") << true << QStringList{"klipper_max_velocity=fast", "clear_klipper"} << empty;
}

// The note under Klipper's fields follows each edit, Read and Clear.
void MachineProfileDialogTest::klipper_note_says_what_the_time_uses()
{
    QFETCH(bool, set);
    QFETCH(QStringList, edits);
    QFETCH(QString, note);
    gcode::MachineBody body = set_body();
    if (!set)
        body.klipper.reset();
    MachineProfileDialog dialog(profile("klipper"), body);
    // The edits are made on a dialog that isn't shown; the note follows the fields' texts and
    // needs no OK.
    edit(&dialog, edits);
    QCOMPARE(child<QLabel>(dialog, "klipper_note")->text(), note);
}

void MachineProfileDialogTest::reads_m503_into_the_marlin_fields_data()
{
    QTest::addColumn<bool>("set");        // the dialog opens with set_body()'s Marlin settings, or none
    QTest::addColumn<QString>("report");  // pasted into the box
    QTest::addColumn<QString>("said");    // the label under the box
    QTest::addColumn<QString>("marlin");  // the fields after Read
    // The counts in the rows below follow the words in the report. Marlin's own report gives 16:
    // three each for M92, M203 and M201, three for M204 with R, four for M205. The sender's line
    // gives 6, B, S, T, X, Y and Z without E, and all the other fields change to Marlin's
    // defaults.
    const QString nothing_taken = QStringLiteral("Nothing taken: the fields are unchanged.\n");
    // M204 R is read and checked too: 16 settings; the E values and M206 aren't motion settings.
    QTest::newRow("marlin's own report into empty fields") << false << marlin_m503
        << "Read 16 settings; those the report doesn't give are Marlin's defaults." << m503_texts;
    // The report is the whole of it: what it doesn't give is Marlin's, not the fields' before.
    QTest::newRow("a sender's lines, classic jerk, over set fields") << true
        << "Send: M503\nRecv: echo:  M205 B20000.00 S0.00 T0.00 X8.00 Y8.00 Z0.40 E5.00\nRecv: ok\n"
        << "Read 6 settings; those the report doesn't give are Marlin's defaults."
        << "80 80 400 300 300 5 3000 3000 100 3000 3000 20000 0 0 0.013 8 8 0.4";
    QTest::newRow("a word for a value") << true
        << "echo:  M92 X80.00 Y80.00 Z400.00 E500.00\necho:  M203 X300.00 Yfast Z5.00 E25.00\n"
        << nothing_taken + "line 2: M203 Y: \"fast\" is not a number" << set_marlin_texts;
    // The number is quoted as it was pasted, 0.50, unlike a typed value, which is quoted in the
    // words of the field. The fields stay empty and don't get defaults.
    QTest::newRow("a junction deviation Marlin refuses, into empty fields") << false
        << "echo:  M92 X80.00 Y80.00 Z400.00 E500.00\necho:  M205 B20000.00 S0.00 T0.00 J0.50\n"
        << nothing_taken + "line 2: M205 J: 0.50 is outside the 0.01 to 0.3 Marlin takes" << no_marlin_texts;
    // M206 is a line of Marlin's that sets no motion, so it doesn't count as a setting and isn't
    // reported as bad either.
    QTest::newRow("no motion setting") << true << "echo:  M206 X0.00 Y0.00 Z0.00\nok\n"
        << "No motion setting of M92, M203, M201, M204 or M205 in the text: the fields are unchanged."
        << set_marlin_texts;
}

void MachineProfileDialogTest::reads_m503_into_the_marlin_fields()
{
    QFETCH(bool, set);
    QFETCH(QString, report);
    QFETCH(QString, said);
    QFETCH(QString, marlin);
    // Starts from the full body and takes away Marlin's settings alone when the row wants empty
    // fields.
    gcode::MachineBody body = set_body();
    if (!set)
        body.marlin.reset();
    MachineProfileDialog dialog(profile("marlin"), body);
    child<QPlainTextEdit>(dialog, "marlin_report")->setPlainText(report);
    child<QPushButton>(dialog, "read_marlin_report")->click();
    QCOMPARE(child<QLabel>(dialog, "marlin_report_result")->text(), said);
    QCOMPARE(marlin_texts(&dialog), marlin);
}

void MachineProfileDialogTest::marlin_note_says_what_the_time_uses_data()
{
    QTest::addColumn<bool>("set");           // the dialog opens with set_body()'s Marlin settings, or none
    QTest::addColumn<QStringList>("edits");  // as edit() does them
    QTest::addColumn<QString>("note");
    // Added to the notes for empty fields, junction deviation and jerk, but not to the one for bad
    // values, which has to name the fields first.
    const QString moves = QStringLiteral(" Carving moves have no E: they use M204 T and M205 T, not P and S.");
    const QString empty = QStringLiteral("All empty: no Marlin settings, the time is the length at the feed; with "
                                         "them it is Marlin's planner, an empty field Marlin's default.") + moves;
    const QString junction = QStringLiteral("The time: Marlin's planner with these settings and the junction "
                                            "deviation (M205 J); an empty field is Marlin's default, all empty the "
                                            "length at the feed.") + moves;
    const QString jerk = QStringLiteral("The time: Marlin's planner with these settings and classic jerk (M205 X Y "
                                        "Z; J is unused); an empty field is Marlin's default, all empty the length "
                                        "at the feed.") + moves;
    const QString not_usable = QStringLiteral("Not usable yet: OK takes each field good or empty, or no field at "
                                              "all. Bad: ");
    QTest::newRow("all empty") << false << QStringList{} << empty;
    // set_body() gives Marlin no jerk, so the plan goes by the junction deviation.
    QTest::newRow("every value") << true << QStringList{} << junction;
    // One field is enough for a plan, as each empty one has a default. The same step with
    // Klipper's or Grbl's fields gives a note that says not usable yet.
    QTest::newRow("one value typed") << false << QStringList{"marlin_travel_acceleration=500"} << junction;
    // Filling one jerk field changes the kind of planning: the note now says that J is unused,
    // although the field for it still holds 0.02.
    QTest::newRow("one jerk typed") << true << QStringList{"marlin_jerk_y=8"} << jerk;
    // X, Y and Z on an M205 line are the jerk, so reading this report into empty fields turns the
    // note to classic jerk too.
    QTest::newRow("M503 with classic jerk read") << false
        << QStringList{"marlin_report=echo:  M205 B20000.00 S0.00 T0.00 X10.00 Y10.00 Z0.30\n", "read_marlin_report"}
        << jerk;
    // 0.5 lies above the 0.3 Marlin takes and a jerk can't be below zero. Both are listed, in the
    // order of the fields, and no word is said about a planner.
    QTest::newRow("a junction deviation Marlin refuses, a negative jerk") << true
        << QStringList{"marlin_junction_deviation=0.5", "marlin_jerk_z=-1"}
        << not_usable + "M205 J junction deviation (mm), M205 Z jerk (mm/s).";
    QTest::newRow("cleared after typing") << true << QStringList{"marlin_max_feedrate_x=fast", "clear_marlin"} << empty;
}

// The note under Marlin's fields follows each edit, Read and Clear.
void MachineProfileDialogTest::marlin_note_says_what_the_time_uses()
{
    QFETCH(bool, set);
    QFETCH(QStringList, edits);
    QFETCH(QString, note);
    gcode::MachineBody body = set_body();
    if (!set)
        body.marlin.reset();
    MachineProfileDialog dialog(profile("marlin"), body);
    edit(&dialog, edits);
    QCOMPARE(child<QLabel>(dialog, "marlin_note")->text(), note);
}

void MachineProfileDialogTest::fits_a_1280_by_720_screen_data()
{
    // The rows cover each part at opening and after a change from Grbl, because a dialog that grew
    // for one part has to fit again with another.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("edits");  // as edit() does them, once it is shown
    QTest::addColumn<bool>("refused");       // then OK pressed, and refused
    QTest::newRow("grbl") << "grbl" << QStringList{} << false;
    QTest::newRow("klipper") << "klipper" << QStringList{} << false;
    QTest::newRow("grbl, then klipper") << "grbl" << QStringList{"pick=Klipper"} << false;
    // The case with the most text. The printer.cfg is refused, so its bad lines are listed and the
    // fields keep max_velocity 300; the 400 then typed for Z is above it, so OK is refused and
    // adds its own message.
    QTest::newRow("klipper with printer.cfg's bad lines and OK refused") << "klipper"
        << QStringList{"klipper_config=[printer]\nmax_velocity: 300\n# the acceleration\nmax_accel: fast\n"
                       "max_z_velocity: 400\n",
                       "read_klipper_config", "klipper_max_z_velocity=400"}
        << true;
    QTest::newRow("marlin") << "marlin" << QStringList{} << false;
    QTest::newRow("grbl, then marlin") << "grbl" << QStringList{"pick=Marlin 2"} << false;
    // Two bad lines are put behind a good report, one with a word for Y and one with J above 0.3.
    // Then two bad values are typed, so that the result under the box, the note and the problems
    // all have much to say at once.
    QTest::newRow("marlin with M503's bad lines and OK refused") << "marlin"
        << QStringList{"marlin_report=" + marlin_m503 + "echo:  M203 X300.00 Yfast Z5.00\n"
                           "echo:  M205 B20000.00 S0.00 T0.00 J0.50\n",
                       "read_marlin_report", "marlin_junction_deviation=0.5", "marlin_jerk_z=-1"}
        << true;
}

// The whole dialog on the screen at the default font, each field as tall as
// it asks to be: the dialog grows to what its wrapped texts need, and that
// must leave room for a window manager's title bar, which the test platform
// doesn't draw.
void MachineProfileDialogTest::fits_a_1280_by_720_screen()
{
#ifdef Q_OS_WIN
    // Here the Windows build runs only under Wine, whose stand-in fonts are
    // far wider than Windows' own: the fit is held on Linux.
    QSKIP("Wine's stand-in fonts are wider than Windows' own");
#endif
    QFETCH(QString, current);
    QFETCH(QStringList, edits);
    QFETCH(bool, refused);
    const QSize screen(1280, 720);
    // Taken off the screen's height below, so the dialog itself may be at most 680 high.
    const int title_bar = 40;
    MachineProfileDialog dialog(profile(current.toUtf8().constData()), set_body());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Edited after it is shown, so that the dialog has to grow while it is open, as it does for a
    // user.
    edit(&dialog, edits);
    if (refused) {
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(dialog.isVisible());  // refused, the problems said under the fields
    }
    // Changed texts and parts are laid out by events that are still waiting. Without this the
    // sizes below would be those from before the edits.
    QCoreApplication::processEvents();
    // The height of wrapped text depends on the width, so the layout is asked what it needs at the
    // width the dialog has now. This can be more than the dialog's height if it did not grow
    // enough.
    const int needed = dialog.layout()->totalHeightForWidth(dialog.width());
    const QSize frame = dialog.frameGeometry().size();
    // The larger of the real and the needed height counts: a dialog that stayed small by squeezing
    // its texts must not pass. With a frame of 650 and 690 needed, 690 + 40 is 730 and fails.
    QVERIFY2(frame.width() <= screen.width() && std::max(frame.height(), needed) + title_bar <= screen.height(),
             qPrintable(QStringLiteral("%1x%2, %3 needed").arg(frame.width()).arg(frame.height()).arg(needed)));
    for (const char* part : {"motion_part", "klipper_part", "marlin_part"}) {
        if (!shown(&dialog, part))
            continue;
        // A layout short of room can press fields flat while the dialog as a whole still fits, so
        // each field of the shown part is held to its own size hint. Hidden parts are passed over,
        // as their fields aren't laid out.
        for (const QLineEdit* typed : child<QGroupBox>(dialog, part)->findChildren<QLineEdit*>())
            QVERIFY2(typed->height() >= typed->sizeHint().height(), qPrintable(typed->objectName() + " squeezed"));
    }
}

QTEST_MAIN(MachineProfileDialogTest)
#include "tst_machine_profile_dialog.moc"
