// The "Machine Profile" dialog: a line for None and for each profile with
// what it sets, the profile in use selected, and what OK, a double click and
// Cancel give back; the machine's body under the list: the tool change, whose
// touch plate is open only where the firmware probes from a file, and the
// motion settings, typed or read from a pasted `$$` report, every value
// checked on OK; the status bar's text.
#include "machine_body_text.h"
#include "window_test_support.h"

#include "app/machine/machine_profile_dialog.h"

#include <QAccessible>
#include <QLabel>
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
};

namespace {


// The motion fields' names, in the order of the texts the tests give them.
const char* const motion_keys[] = {"max_rate_x",     "max_rate_y",     "max_rate_z",     "acceleration_x",
                                   "acceleration_y", "acceleration_z", "junction_deviation", "arc_tolerance",
                                   "steps_per_mm_x", "steps_per_mm_y", "steps_per_mm_z", "idle_delay"};
const QString no_motion_texts(11, u' ');  // twelve empty fields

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
    return {25, 1.5, motion};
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
    QCOMPARE(result->body, (gcode::MachineBody{25, 1.5, std::nullopt}));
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
                             "Grbl's $$ report", "Read the $$ report", "Clear the motion settings", "Machine profiles"})
        QVERIFY2(names.contains(QString::fromUtf8(said)), said);
}

QTEST_MAIN(MachineProfileDialogTest)
#include "tst_machine_profile_dialog.moc"
