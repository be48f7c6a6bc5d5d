// The "Machine Profile" dialog: a line for None and for each profile with
// what it sets, the profile in use selected, and what OK, a double click and
// Cancel give back; the machine's body under the list: the tool change, whose
// touch plate is open only where the firmware probes from a file, and the
// motion settings, typed or read from a pasted `$$` report, every value
// checked on OK; with Klipper selected Klipper's own settings in their place,
// typed or read from a pasted printer.cfg, and only the part shown taken; the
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

class MachineProfileDialogTest : public QObject {
    Q_OBJECT

private slots:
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

    void klipper_fields_shown_while_klipper_is_selected_data();
    void klipper_fields_shown_while_klipper_is_selected();
    void reads_printer_cfg_into_the_klipper_fields_data();
    void reads_printer_cfg_into_the_klipper_fields();
    void ok_takes_the_motion_settings_shown_data();
    void ok_takes_the_motion_settings_shown();
    void refused_ok_goes_to_the_bad_field_shown();
    void klipper_note_says_what_the_time_uses_data();
    void klipper_note_says_what_the_time_uses();
    void fits_a_1280_by_720_screen_data();
    void fits_a_1280_by_720_screen();
};

Q_DECLARE_METATYPE(ketrun::gcode::MachineBody)

namespace ketrun::gcode {

// How QCOMPARE shows Klipper's settings when two differ.
char* toString(const std::optional<KlipperSettings>& klipper)
{
    if (!klipper)
        return qstrdup("no Klipper settings");
    const auto z = [](const std::optional<double>& limit) { return limit ? millimetre_text(*limit) : std::string("-"); };
    const std::string text = "max_velocity " + millimetre_text(klipper->max_velocity) + ", max_accel " +
                             millimetre_text(klipper->max_accel) + ", minimum_cruise_ratio " +
                             millimetre_text(klipper->minimum_cruise_ratio) + ", square_corner_velocity " +
                             millimetre_text(klipper->square_corner_velocity) + ", max_z_velocity " +
                             z(klipper->max_z_velocity) + ", max_z_accel " + z(klipper->max_z_accel) +
                             ", resolution " + millimetre_text(klipper->arc_resolution);
    return qstrdup(text.c_str());
}

}  // namespace ketrun::gcode

namespace {


// The motion fields' names, in the order of the texts the tests give them.
const char* const motion_keys[] = {"max_rate_x",     "max_rate_y",     "max_rate_z",     "acceleration_x",
                                   "acceleration_y", "acceleration_z", "junction_deviation", "arc_tolerance",
                                   "steps_per_mm_x", "steps_per_mm_y", "steps_per_mm_z", "idle_delay"};
const QString no_motion_texts(11, u' ');  // twelve empty fields
// Klipper's fields' names, in the order of the texts the tests give them.
const char* const klipper_keys[] = {"klipper_max_velocity",           "klipper_max_accel",
                                    "klipper_minimum_cruise_ratio",   "klipper_square_corner_velocity",
                                    "klipper_max_z_velocity",         "klipper_max_z_accel",
                                    "klipper_arc_resolution"};
const QString no_klipper_texts(6, u' ');  // seven empty fields
const QString set_klipper_texts = QStringLiteral("300 3000 0.4 6 15 100 0.5");  // set_body()'s

const gcode::MachineProfile* profile(const char* id) { return gcode::find_machine_profile(id); }

QListWidget* list_of(QWidget* dialog) { return child<QListWidget>(*dialog, QStringLiteral("profile_list")); }

QLineEdit* field(QWidget* dialog, const QString& name) { return child<QLineEdit>(*dialog, name); }

// The motion fields' texts, joined by spaces.
QString motion_texts(QWidget* dialog)
{
    QStringList texts;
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

// Selects the list's line `line`.
void pick(QWidget* dialog, const QString& line)
{
    QListWidget* list = list_of(dialog);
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

bool shown(QWidget* dialog, const char* part) { return child<QGroupBox>(*dialog, part)->isVisibleTo(dialog); }

// A body with every value away from its default.
gcode::MachineBody set_body()
{
    gcode::MotionSettings motion;
    motion.max_rate = {3000, 2500, 600};
    motion.acceleration = {200, 150, 40};
    motion.junction_deviation = 0.05;
    motion.arc_tolerance = 0.004;
    motion.steps_per_mm = {80, 80, 400};
    motion.idle_delay_ms = 25;
    return {25, 1.5, motion, gcode::KlipperSettings{300, 3000, 0.4, 6, 15, 100, 0.5}};
}

bool is_marked(QWidget* field) { return field->property("bad_value").toBool(); }

QString accessible_name(QWidget* widget)
{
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
    QCOMPARE(list->count(), static_cast<int>(profiles.size()) + 1);
    QCOMPARE(list->item(0)->text(), QStringLiteral("None"));
    auto* details = child<QLabel>(dialog, "profile_details");
    QVERIFY(details->text().startsWith("As without a profile"));
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        // The name alone in the list; beside it, what the chosen one sets.
        QCOMPARE(list->item(static_cast<int>(i) + 1)->text(),
                 QString::fromUtf8(profiles[i].name.data(), profiles[i].name.size()));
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
    MachineProfileDialog dialog(current.isEmpty() ? nullptr : profile(current.toUtf8().constData()));
    QVERIFY(list_of(&dialog)->currentItem()->text().startsWith(selected));
    QCOMPARE(dialog.chosen(), current.isEmpty() ? nullptr : profile(current.toUtf8().constData()));
}

void MachineProfileDialogTest::gives_back_the_choice_data()
{
    QTest::addColumn<QString>("pick");    // the start of the line picked
    QTest::addColumn<QString>("answer");  // "ok", "double click" or "cancel"
    QTest::addColumn<QString>("chosen");  // the id given back, "none", or "cancelled"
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
    DialogAnswer<MachineProfileDialog> answering([&](MachineProfileDialog* dialog) {
        QListWidget* list = list_of(dialog);
        const QList<QListWidgetItem*> rows = list->findItems(pick, Qt::MatchStartsWith);
        QCOMPARE(rows.size(), 1);
        list->setCurrentItem(rows.front());
        if (answer == u"double click") {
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
    QCOMPARE(ketrun::machine_status_text(profile("grbl")), QStringLiteral("Machine: Grbl 1.1"));
    QCOMPARE(ketrun::machine_status_text(nullptr), QStringLiteral("Machine: None"));
}

void MachineProfileDialogTest::shows_the_body_in_use_data()
{
    QTest::addColumn<bool>("set");  // the body of set_body(), or the defaults
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("plate");
    QTest::addColumn<QString>("motion");  // the motion fields, as motion_texts() joins them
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
    QTest::newRow("from grbl through the printers") << "grbl"
        << QStringList{"Grbl 1.1", "Marlin 2", "Klipper", "Smoothieware", "grblHAL", "RepRapFirmware", "LinuxCNC"}
        << QStringList{"", marlin, "Klipper can't probe from a file", "Smoothieware can't probe from a file", "", "",
                       ""};
    QTest::newRow("opened on marlin, then fluidnc") << "marlin" << QStringList{"Marlin 2", "FluidNC"}
                                                    << QStringList{marlin, ""};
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
        QCOMPARE(plate->isEnabled(), tooltips[i].isEmpty());
        QCOMPARE(plate->text(), QStringLiteral("1.5"));  // kept while closed
        if (tooltips[i].isEmpty()) {
            QVERIFY2(plate->toolTip().contains(QStringLiteral("thickness")), qPrintable(plate->toolTip()));
            QVERIFY(note->isHidden());
        } else {
            QVERIFY2(plate->toolTip().startsWith(tooltips[i]), qPrintable(picks[i] + ": " + plate->toolTip()));
            QCOMPARE(plate->accessibleDescription(), plate->toolTip());
            QCOMPARE(note->text(), plate->toolTip() + u'.');  // said under the field as well
            QVERIFY(!note->isHidden());
        }
    }
}

void MachineProfileDialogTest::reads_grbls_report_into_the_fields()
{
    DialogAnswer<MachineProfileDialog> answering([](MachineProfileDialog* dialog) {
        child<QPlainTextEdit>(*dialog, "motion_report")->setPlainText(grbl_report);
        QTest::mouseClick(child<QPushButton>(*dialog, "read_report"), Qt::LeftButton);
        QCOMPARE(motion_texts(dialog), QStringLiteral("8000 8000 500 500 500 50 0.02 0.002 40 40 188.947 255"));
        QCOMPARE(child<QLabel>(*dialog, "report_result")->text(), QStringLiteral("Read the 12 motion settings."));
        QTest::keyClick(dialog, Qt::Key_Return);
    });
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
    const QString before = QStringLiteral("3000 2500 600 200 150 40 0.05 0.004 80 80 400 25");
    const QString none_found = QStringLiteral(
        "No motion setting in the report ($11, $12, $110-$112, $120-$122, $100-$102, $1): the fields are unchanged.");
    QTest::newRow("a word for a rate") << true << "$0=10\n$1=30\n$2=0\n$110=fast\n$111=7000\n"
        << "Read 2 of the 12 motion settings; the others are unchanged.\nline 4: $110=fast: not a number; ignored"
        << "3000 7000 600 200 150 40 0.05 0.004 80 80 400 30";
    QTest::newRow("zero and negative") << true << "$120=0\n$11=-0.01\n$12=0.01\n"
        << "Read 1 of the 12 motion settings; the others are unchanged.\n"
           "line 1: $120=0: must be more than 0; ignored\nline 2: $11=-0.01: must not be negative; ignored"
        << "3000 2500 600 200 150 40 0.05 0.01 80 80 400 25";
    QTest::newRow("steps of one axis") << true << "$101=40\n"
        << "Read 1 of the 12 motion settings; the others are unchanged." << "3000 2500 600 200 150 40 0.05 0.004 80 40 400 25";
    QTest::newRow("an idle delay Grbl can't hold") << true << "$1=300\n"
        << none_found + "\nline 1: $1=300: must be a whole number from 0 to 255; ignored" << before;
    QTest::newRow("steps into empty fields") << false << "$100=40\n$1=255\n"
        << "Read 2 of the 12 motion settings; the others kept their values, or took Grbl's factory values where they "
           "had none."
        << "500 500 500 10 10 10 0.01 0.002 40 250 250 255";
    QTest::newRow("no motion setting") << true << "Grbl 1.1h ['$' for help]\n$0=10\nok\n" << none_found << before;
    QTest::newRow("only a bad one") << true << "$122=\n" << none_found + "\nline 1: $122=: not a number; ignored"
                                    << before;
    QTest::newRow("empty box") << true << "" << none_found << before;
    QTest::newRow("one setting into empty fields") << false << "$110=9000\n"
        << "Read 1 of the 12 motion settings; the others kept their values, or took Grbl's factory values where they "
           "had none."
        << "9000 500 500 10 10 10 0.01 0.002    ";  // no steps and no idle delay: none are made up
    QTest::newRow("nothing into empty fields") << false << "$0=10\n" << none_found << no_motion_texts;
}

void MachineProfileDialogTest::report_lines_not_taken_are_named()
{
    QFETCH(bool, set);
    QFETCH(QString, report);
    QFETCH(QString, said);
    QFETCH(QString, motion);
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
    QTest::newRow("height zero") << "grbl" << "toolchange_height" << "0"
                                 << "Tool-change height (mm): '0' is not above zero";
    QTest::newRow("height empty") << "grbl" << "toolchange_height" << "" << "Tool-change height (mm): no value";
    QTest::newRow("height with blanks") << "grbl" << "toolchange_height" << " 30.5 " << "";
    QTest::newRow("plate negative") << "grbl" << "touch_plate" << "-1" << "Touch plate (mm): '-1' is below zero";
    QTest::newRow("plate zero: no plate") << "grbl" << "touch_plate" << "0" << "";
    QTest::newRow("plate closed on marlin: not checked") << "marlin" << "touch_plate" << "x" << "";
    QTest::newRow("rate a word") << "grbl" << "max_rate_x" << "fast" << "X max rate (mm/min): 'fast' is not a number";
    QTest::newRow("rate with a comma") << "grbl" << "max_rate_y" << "8000,5"
                                       << "Y max rate (mm/min): '8000,5' is not a number";
    QTest::newRow("acceleration zero") << "grbl" << "acceleration_z" << "0"
                                       << "Z acceleration (mm/s²): '0' is not above zero";
    QTest::newRow("junction deviation zero") << "grbl" << "junction_deviation" << "0" << "";
    QTest::newRow("junction deviation negative") << "grbl" << "junction_deviation" << "-0.01"
                                                 << "Junction deviation (mm): '-0.01' is below zero";
    QTest::newRow("arc tolerance zero") << "grbl" << "arc_tolerance" << "0"
                                        << "Arc tolerance (mm): '0' is not above zero";
    QTest::newRow("one motion value missing") << "grbl" << "acceleration_y" << ""
        << "Y acceleration (mm/s²): no value: fill in every motion setting, or Clear them all";
    QTest::newRow("infinite") << "grbl" << "max_rate_z" << "inf" << "Z max rate (mm/min): 'inf' is not a number";
    QTest::newRow("steps of one axis missing") << "grbl" << "steps_per_mm_y" << ""
        << "Y steps per mm: no value: fill in all three steps per mm, or none";
    QTest::newRow("steps zero") << "grbl" << "steps_per_mm_z" << "0" << "Z steps per mm: '0' is not above zero";
    QTest::newRow("idle delay empty: none") << "grbl" << "idle_delay" << "" << "";
    QTest::newRow("idle delay 255: motors kept on") << "grbl" << "idle_delay" << "255" << "";
    QTest::newRow("idle delay beyond a byte") << "grbl" << "idle_delay" << "256"
        << "Idle delay (ms): '256' is not a whole number of milliseconds from 0 to 255";
    QTest::newRow("idle delay a fraction") << "grbl" << "idle_delay" << "2.5"
        << "Idle delay (ms): '2.5' is not a whole number of milliseconds from 0 to 255";
    QTest::newRow("klipper: grbl's fields hidden, not checked") << "klipper" << "max_rate_x" << "fast" << "";
    QTest::newRow("grbl: klipper's fields hidden, not checked") << "grbl" << "klipper_max_velocity" << "fast" << "";
    QTest::newRow("max_velocity a word") << "klipper" << "klipper_max_velocity" << "fast"
                                         << "max_velocity (mm/s): 'fast' is not a number";
    QTest::newRow("max_accel missing") << "klipper" << "klipper_max_accel" << ""
        << "max_accel (mm/s²): no value: Klipper needs max_velocity and max_accel; fill them in, or Clear every field";
    QTest::newRow("max_accel zero") << "klipper" << "klipper_max_accel" << "0"
                                    << "max_accel (mm/s²): '0' is not above zero";
    QTest::newRow("cruise ratio 1") << "klipper" << "klipper_minimum_cruise_ratio" << "1"
                                    << "minimum_cruise_ratio: '1' is not a ratio of at least 0 and below 1";
    QTest::newRow("cruise ratio 0") << "klipper" << "klipper_minimum_cruise_ratio" << "0" << "";
    QTest::newRow("cruise ratio empty: Klipper's") << "klipper" << "klipper_minimum_cruise_ratio" << "" << "";
    QTest::newRow("square corner 0") << "klipper" << "klipper_square_corner_velocity" << "0" << "";
    QTest::newRow("square corner negative") << "klipper" << "klipper_square_corner_velocity" << "-1"
                                            << "square_corner_velocity (mm/s): '-1' is below zero";
    QTest::newRow("z speed at max_velocity") << "klipper" << "klipper_max_z_velocity" << "300" << "";
    QTest::newRow("z speed above max_velocity") << "klipper" << "klipper_max_z_velocity" << "300.5"
                                                << "max_z_velocity (mm/s): '300.5' is above max_velocity (300)";
    QTest::newRow("z acceleration above max_accel") << "klipper" << "klipper_max_z_accel" << "4000"
                                                    << "max_z_accel (mm/s²): '4000' is above max_accel (3000)";
    QTest::newRow("z acceleration empty: max_accel") << "klipper" << "klipper_max_z_accel" << "" << "";
    QTest::newRow("resolution zero") << "klipper" << "klipper_arc_resolution" << "0"
                                     << "[gcode_arcs] resolution (mm): '0' is not above zero";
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
        QTest::keyClick(typed, Qt::Key_1);
        QVERIFY(!is_marked(typed));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    const auto result = MachineProfileDialog::choose(profile(profile_id.toUtf8().constData()), set_body());
    QVERIFY(answering.answered());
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
    QCOMPARE(result->body, (gcode::MachineBody{25, 1.5, std::nullopt, set_body().klipper}));
}

// Without steps per millimetre and without an idle delay the motion settings
// still go: the time is then planned off the step grid, holding nothing.
void MachineProfileDialogTest::steps_and_idle_delay_may_be_left_empty()
{
    DialogAnswer<MachineProfileDialog> answering([](MachineProfileDialog* dialog) {
        for (const char* key : {"steps_per_mm_x", "steps_per_mm_y", "steps_per_mm_z", "idle_delay"})
            field(dialog, key)->clear();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    const auto result = MachineProfileDialog::choose(profile("grbl"), set_body());
    QVERIFY(answering.answered());
    QVERIFY(result.has_value());
    gcode::MachineBody expected = set_body();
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
    QTest::newRow("every value") << true << QStringList{} << false << planner + "on the step grid, 25 ms idle at each stop.";
    QTest::newRow("no steps, motors kept on")
        << true << QStringList{"steps_per_mm_x=", "steps_per_mm_y=", "steps_per_mm_z=", "idle_delay=255"} << false
        << planner + "off the step grid (no steps per mm).";
    QTest::newRow("a bad rate, steps of two axes") << true << QStringList{"max_rate_x=fast", "steps_per_mm_y="} << false
        << not_usable + " Empty or bad: X max rate (mm/min). Steps per mm: all three or none.";
    QTest::newRow("one value typed") << false << QStringList{"arc_tolerance=0.01"} << false
        << not_usable + " Empty or bad: X max rate (mm/min), Y max rate (mm/min), Z max rate (mm/min), "
                        "X acceleration (mm/s²), Y acceleration (mm/s²), Z acceleration (mm/s²), Junction deviation (mm).";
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
        if (edit == QStringLiteral("clear")) {
            child<QPushButton>(dialog, "clear_motion")->click();
            continue;
        }
        QLineEdit* edited = field(&dialog, edit.section(u'=', 0, 0));
        edited->selectAll();
        const QString text = edit.section(u'=', 1);
        if (text.isEmpty())
            QTest::keyClick(edited, Qt::Key_Delete);
        else
            QTest::keyClicks(edited, text);
    }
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
    for (QWidget* control : dialog.findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QAbstractButton*>(control) &&
            !qobject_cast<QPlainTextEdit*>(control) && !qobject_cast<QListWidget*>(control))
            continue;
        const QString said = accessible_name(control);
        QVERIFY2(!said.isEmpty(), qPrintable("No name for " + control->objectName()));
        QVERIFY2(!names.contains(said), qPrintable("Two controls named " + said));
        names << said;
    }
    for (const char* said : {"Tool-change height (mm)", "Touch plate (mm)", "X max rate (mm/min)",
                             "Z acceleration (mm/s²)", "Junction deviation (mm)", "Arc tolerance (mm)",
                             "X steps per mm", "Z steps per mm", "Idle delay (ms)",
                             "Grbl's $$ report", "Read the $$ report", "Clear the motion settings", "Machine profiles",
                             "max_velocity (mm/s)", "max_accel (mm/s²)", "minimum_cruise_ratio",
                             "square_corner_velocity (mm/s)", "max_z_velocity (mm/s)", "max_z_accel (mm/s²)",
                             "[gcode_arcs] resolution (mm)", "Klipper's printer.cfg", "Read printer.cfg",
                             "Clear the Klipper settings"})
        QVERIFY2(names.contains(QString::fromUtf8(said)), said);
}

void MachineProfileDialogTest::klipper_fields_shown_while_klipper_is_selected_data()
{
    QTest::addColumn<QString>("current");     // the profile the dialog opens with
    QTest::addColumn<QStringList>("picks");   // the lines selected after it, in turn
    QTest::addColumn<QStringList>("klipper"); // for each, "yes" where Klipper's fields are shown
    QTest::newRow("opened on grbl, klipper and back") << "grbl" << QStringList{"Klipper", "Grbl 1.1"}
                                                      << QStringList{"yes", "no"};
    QTest::newRow("opened on klipper, the others and back")
        << "klipper" << QStringList{"Klipper", "Marlin 2", "None", "Smoothieware", "Klipper"}
        << QStringList{"yes", "no", "no", "no", "yes"};
}

// One part at a time, each keeping what was typed in it while hidden.
void MachineProfileDialogTest::klipper_fields_shown_while_klipper_is_selected()
{
    QFETCH(QString, current);
    QFETCH(QStringList, picks);
    QFETCH(QStringList, klipper);
    MachineProfileDialog dialog(profile(current.toUtf8().constData()), set_body());
    QCOMPARE(shown(&dialog, "klipper_part"), current == u"klipper");
    QCOMPARE(shown(&dialog, "motion_part"), current != u"klipper");
    field(&dialog, "max_rate_x")->setText("5000");
    field(&dialog, "klipper_max_accel")->setText("2500");
    for (qsizetype i = 0; i < picks.size(); ++i) {
        pick(&dialog, picks[i]);
        const bool klipper_shown = klipper[i] == u"yes";
        QVERIFY2(shown(&dialog, "klipper_part") == klipper_shown, qPrintable(picks[i]));
        QVERIFY2(shown(&dialog, "motion_part") == !klipper_shown, qPrintable(picks[i]));
        QCOMPARE(motion_texts(&dialog), QStringLiteral("5000 2500 600 200 150 40 0.05 0.004 80 80 400 25"));
        QCOMPARE(klipper_texts(&dialog), QStringLiteral("300 2500 0.4 6 15 100 0.5"));
    }
}

void MachineProfileDialogTest::reads_printer_cfg_into_the_klipper_fields_data()
{
    QTest::addColumn<bool>("set");       // the dialog opens with set_body()'s Klipper settings, or none
    QTest::addColumn<QString>("config");  // pasted into the box
    QTest::addColumn<QString>("said");    // the label under the box
    QTest::addColumn<QString>("klipper"); // the fields after Read
    const QString nothing_taken = QStringLiteral("Nothing taken: the fields are unchanged.\n");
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
    QTest::newRow("a word for a value") << true << "[printer]\nmax_velocity: 250\n# the acceleration\nmax_accel: fast\n"
        << nothing_taken + "line 4: max_accel: \"fast\" is not a number" << set_klipper_texts;
    QTest::newRow("z faster than the top speed") << true
        << "[printer]\nmax_velocity: 250\nmax_accel: 2000\nmax_z_velocity: 300\n"
        << nothing_taken + "line 4: max_z_velocity must be at most max_velocity" << set_klipper_texts;
    QTest::newRow("without max_accel, into empty fields") << false << "max_velocity: 250\n"
        << nothing_taken + "no max_accel in [printer]: Klipper needs it" << no_klipper_texts;
    QTest::newRow("no motion setting") << true << "[stepper_x]\nrotation_distance: 40\n"
        << "No motion setting of [printer] or [gcode_arcs] in the text: the fields are unchanged." << set_klipper_texts;
}

void MachineProfileDialogTest::reads_printer_cfg_into_the_klipper_fields()
{
    QFETCH(bool, set);
    QFETCH(QString, config);
    QFETCH(QString, said);
    QFETCH(QString, klipper);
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
    gcode::MachineBody typed = set_body();
    typed.klipper->max_velocity = 400;
    typed.klipper->max_z_accel.reset();
    QTest::newRow("klipper's typed, grbl's kept") << "klipper"
        << QStringList{"klipper_max_velocity=400", "klipper_max_z_accel=", "max_rate_x=5000"} << typed;
    gcode::MachineBody defaults = set_body();
    defaults.klipper = gcode::KlipperSettings{200, 1500};
    QTest::newRow("klipper's empty fields: its defaults") << "klipper"
        << QStringList{"clear_klipper", "klipper_max_velocity=200", "klipper_max_accel=1500"} << defaults;
    gcode::MachineBody cleared = set_body();
    cleared.klipper.reset();
    QTest::newRow("klipper's cleared") << "klipper" << QStringList{"clear_klipper"} << cleared;
    gcode::MachineBody grbl_typed = set_body();
    grbl_typed.motion->max_rate[0] = 5000;
    QTest::newRow("klipper's typed, then grbl chosen") << "grbl"
        << QStringList{"pick=Klipper", "klipper_max_velocity=400", "pick=Grbl 1.1", "max_rate_x=5000"} << grbl_typed;
    gcode::MachineBody accel = set_body();
    accel.klipper->max_accel = 2500;
    QTest::newRow("a bad grbl value left behind") << "grbl"
        << QStringList{"max_rate_x=fast", "pick=Klipper", "klipper_max_accel=2500"} << accel;
}

// OK reads the motion settings of the part shown, the other part's settings
// as the dialog opened with them.
void MachineProfileDialogTest::ok_takes_the_motion_settings_shown()
{
    QFETCH(QString, current);
    QFETCH(QStringList, edits);
    QFETCH(gcode::MachineBody, body);
    QString refused;
    DialogAnswer<MachineProfileDialog> answering([&](MachineProfileDialog* dialog) {
        edit(dialog, edits);
        QTest::keyClick(dialog, Qt::Key_Return);
        if (dialog->isVisible()) {
            refused = child<QLabel>(*dialog, "problems")->text();
            dialog->reject();
        }
    });
    const auto result = MachineProfileDialog::choose(profile(current.toUtf8().constData()), set_body());
    QVERIFY(answering.answered());
    QVERIFY2(result.has_value(), qPrintable("OK refused: " + refused));
    QCOMPARE(result->body.klipper, body.klipper);
    QCOMPARE(result->body, body);
}

// A Grbl field marked by an earlier OK stays marked while hidden; the focus
// goes to the bad field the user can see.
void MachineProfileDialogTest::refused_ok_goes_to_the_bad_field_shown()
{
    MachineProfileDialog dialog(profile("grbl"), set_body());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    edit(&dialog, {"max_rate_x=fast"});
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(is_marked(field(&dialog, "max_rate_x")));
    edit(&dialog, {"pick=Klipper", "klipper_max_accel=0"});
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(child<QLabel>(dialog, "problems")->text(), QStringLiteral("max_accel (mm/s²): '0' is not above zero"));
    QCOMPARE(dialog.focusWidget(), field(&dialog, "klipper_max_accel"));
}

void MachineProfileDialogTest::klipper_note_says_what_the_time_uses_data()
{
    QTest::addColumn<bool>("set");           // the dialog opens with set_body()'s Klipper settings, or none
    QTest::addColumn<QStringList>("edits");  // as edit() does them
    QTest::addColumn<QString>("note");
    const QString empty = QStringLiteral("All empty: no Klipper settings; the time is the length at the feed. With "
                                         "them it is Klipper's planner: the moves planned as Klipper's host plans them.");
    const QString planner = QStringLiteral("The time: Klipper's planner with these settings, the moves planned as "
                                           "Klipper's host plans them. All empty: the length at the feed.");
    const QString not_usable = QStringLiteral("Not usable yet: OK takes max_velocity and max_accel with the others "
                                              "good or empty, or no field at all. Empty or bad: ");
    QTest::newRow("all empty") << false << QStringList{} << empty;
    QTest::newRow("every value") << true << QStringList{} << planner;
    QTest::newRow("only the needed ones") << false << QStringList{"klipper_max_velocity=200", "klipper_max_accel=1500"}
                                          << planner;
    QTest::newRow("one value typed") << false << QStringList{"klipper_arc_resolution=0.1"}
                                     << not_usable + "max_velocity (mm/s), max_accel (mm/s²).";
    QTest::newRow("a bad ratio, z faster than the top speed") << true
        << QStringList{"klipper_minimum_cruise_ratio=1", "klipper_max_z_velocity=301"}
        << not_usable + "minimum_cruise_ratio, max_z_velocity (mm/s) (above max_velocity).";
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
    edit(&dialog, edits);
    QCOMPARE(child<QLabel>(dialog, "klipper_note")->text(), note);
}

void MachineProfileDialogTest::fits_a_1280_by_720_screen_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("edits");  // as edit() does them, once it is shown
    QTest::newRow("grbl") << "grbl" << QStringList{};
    QTest::newRow("klipper") << "klipper" << QStringList{};
    QTest::newRow("grbl, then klipper") << "grbl" << QStringList{"pick=Klipper"};
    QTest::newRow("klipper with printer.cfg's bad lines and OK refused") << "klipper"
        << QStringList{"klipper_config=[printer]\nmax_velocity: 300\n# the acceleration\nmax_accel: fast\n"
                       "max_z_velocity: 400\n",
                       "read_klipper_config", "klipper_max_z_velocity=400"};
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
    const QSize screen(1280, 720);
    const int title_bar = 40;
    MachineProfileDialog dialog(profile(current.toUtf8().constData()), set_body());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    edit(&dialog, edits);
    if (edits.contains(QStringLiteral("klipper_max_z_velocity=400"))) {
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(dialog.isVisible());  // refused, the problems said under the fields
    }
    QCoreApplication::processEvents();
    const int needed = dialog.layout()->totalHeightForWidth(dialog.width());
    const QSize frame = dialog.frameGeometry().size();
    QVERIFY2(frame.width() <= screen.width() && std::max(frame.height(), needed) + title_bar <= screen.height(),
             qPrintable(QStringLiteral("%1x%2, %3 needed").arg(frame.width()).arg(frame.height()).arg(needed)));
    for (const char* part : {"motion_part", "klipper_part"}) {
        if (!shown(&dialog, part))
            continue;
        for (const QLineEdit* typed : child<QGroupBox>(dialog, part)->findChildren<QLineEdit*>())
            QVERIFY2(typed->height() >= typed->sizeHint().height(), qPrintable(typed->objectName() + " squeezed"));
    }
}

QTEST_MAIN(MachineProfileDialogTest)
#include "tst_machine_profile_dialog.moc"
