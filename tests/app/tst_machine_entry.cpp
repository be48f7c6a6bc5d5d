// "Machine Profile..." in the Input menu and the status bar: a chosen profile
// sets the three values as the Change... commands do, is kept in Ketrun.ini's
// Machine section, is read back at start-up, and Start fits and checks for it.
// The machine's body chosen with it (tool change, motion settings) is kept
// there too, read back at start-up, and is what Start reads.
#include "machine_body_text.h"
#include "window_test_support.h"

#include "app/machine/machine_profile_dialog.h"
#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace test_support;
namespace gcode = ketrun::gcode;

namespace {

// The view carries its own length and need not end in a null, so pointer and length go in
// together. The cast is there because QString counts in the signed qsizetype and the view in an
// unsigned size.
QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// What reading grbl_report has to give, value by value: ok_stores_the_body() and
// cleared_motion_settings_stay_cleared() compare the window's body with it. If the report's text
// changes, these numbers must change with it.
gcode::MotionSettings grbl_motion()
{
    gcode::MotionSettings motion;
    motion.max_rate = {8000, 8000, 500};
    motion.acceleration = {500, 500, 50};
    motion.junction_deviation = 0.02;
    motion.arc_tolerance = 0.002;
    motion.steps_per_mm = {40, 40, 188.947};
    motion.idle_delay_ms = 255;
    return motion;
}

QLineEdit* field(ketrun::MachineProfileDialog* dialog, const char* name) { return child<QLineEdit>(*dialog, name); }

// Types the body's height and plate and, when `report`, reads Grbl's report.
void fill_body(ketrun::MachineProfileDialog* dialog, const QString& height, const QString& plate, bool report)
{
    field(dialog, "toolchange_height")->setText(height);
    field(dialog, "touch_plate")->setText(plate);
    // Without the report the motion fields stay as the dialog opened them. The box has to be
    // filled before the click, since the button reads what is in the box at that moment.
    if (report) {
        child<QPlainTextEdit>(*dialog, "motion_report")->setPlainText(grbl_report);
        child<QPushButton>(*dialog, "read_report")->click();
    }
}

}  // namespace

// Runs the real start-up in a folder made anew for every test row, and works through the menu, the
// dialog and the Start button. start() gives the window, answer_dialog() opens the dialog and
// answers it, and results are looked for in the window (labels, log entries, snapshot()), in the
// bytes of Ketrun.ini and in the job file Start writes. Tests of lasting values close the window
// and start a second one in the same folder, so that the file has to carry the values over.
class MachineEntryTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function, and for a data-driven
    // one around every row, so no row meets the Ketrun.ini of another.
    void init();
    void cleanup();

    void none_at_start_up_and_no_machine_section_written();
    void machine_section_read_at_start_up_data();
    void machine_section_read_at_start_up();
    void choosing_a_profile_sets_its_values_and_start_checks();
    void cancelling_changes_nothing();
    void ok_stores_the_body_data();
    void ok_stores_the_body();
    void start_up_reads_the_body_data();
    void start_up_reads_the_body();
    void a_bad_value_stores_nothing();
    void start_writes_the_tool_change_of_the_body();
    void cleared_motion_settings_stay_cleared();
    void saved_profile_joins_a_real_job_that_passes_its_check_data();
    void saved_profile_joins_a_real_job_that_passes_its_check();

private:
    void start(const QByteArray& ini = {});
    void restart();  // as the program started anew in the same folder
    bool choose_row(int row);  // in the dialog; -1 cancels
    // Opens the dialog from the menu and answers it with `answer`.
    bool answer_dialog(const std::function<void(ketrun::MachineProfileDialog*)>& answer);
    // The status bar's text; none until a profile is chosen or read.
    QString status() const
    {
        const auto* label = window_->findChild<QLabel*>("machine_label");
        return label ? label->text() : QString();
    }

    // Members are destroyed in reverse order: the window first, then the folder with its
    // Ketrun.ini, this one last. Keep the order, so that a window still open at the end has its
    // files in place while it closes.
    QtSettingsFolder qt_settings_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void MachineEntryTest::init()
{
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
}

void MachineEntryTest::cleanup()
{
    // The window goes before the folder whose files it uses, and both before the check, so that
    // the main window itself isn't counted among the windows left open.
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

void MachineEntryTest::start(const QByteArray& ini)
{
    // Without text no file is written and start_up() meets a folder that has no Ketrun.ini; the
    // file found there afterwards is what the tests call the factory file.
    if (!ini.isEmpty())
        write_bytes(folder_->file("Ketrun.ini"), ini);
    window_ = ketrun::start_up();
}

void MachineEntryTest::restart()
{
    // Assigning alone would build the new window while the old one still lives, since the right
    // side runs first. The reset makes it a real end and a new start.
    window_.reset();
    window_ = ketrun::start_up();
}

bool MachineEntryTest::answer_dialog(const std::function<void(ketrun::MachineProfileDialog*)>& answer)
{
    // The answer has to be waiting before the menu entry is triggered: trigger() comes back after
    // the dialog has closed, so nothing after it could reach the dialog. If no dialog opened,
    // answered() is false and the caller's QVERIFY fails.
    DialogAnswer<ketrun::MachineProfileDialog> answering(answer);
    menu_entry(*window_, "Input", "Machine Profile...")->trigger();
    return answering.answered();
}

bool MachineEntryTest::choose_row(int row)
{
    return answer_dialog([row](ketrun::MachineProfileDialog* dialog) {
        if (row < 0)
            return dialog->reject();
        dialog->findChild<QListWidget*>("profile_list")->setCurrentRow(row);
        dialog->accept();
    });
}

void MachineEntryTest::none_at_start_up_and_no_machine_section_written()
{
    start();
    // status() gives an empty text both when the label doesn't exist and when it says nothing, so
    // this passes for either.
    QCOMPARE(status(), QString());
    QCOMPARE(window_->size(), opening_size(*window_));  // no status bar pushes it
    QVERIFY(entries(*window_).isEmpty());
    QVERIFY(!read_bytes(folder_->file("Ketrun.ini")).contains("Machine"));
}

void MachineEntryTest::machine_section_read_at_start_up_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QStringList>("values");  // extension, comment character, tool-change code
    QTest::addColumn<QString>("entry");       // what the one entry holds; empty: no entry
    const QStringList defaults{"gcode", ";", "M0 ==== TOOL CHANGE ===="};
    // One row for each profile in the table, so a profile added there is tested without a change
    // here. The id goes through %s as a plain char pointer, so it has to end in a null. The four
    // texts go into arg() in one call: a percent sign inside one of them can't be taken for the
    // next placeholder.
    for (const gcode::MachineProfile& profile : gcode::machine_profiles()) {
        const QString name = text_of(profile.name);
        const QStringList values{text_of(profile.extension), text_of(profile.commentchar), text_of(profile.toolchange)};
        QTest::addRow("%s", profile.id.data())
            << ("[Machine]\nprofile = " + name.toUtf8() + "\n") << "Machine: " + name << values
            << QString("Machine profile %1 from Ketrun.ini: extension %2, comment character %3, tool-change code %4\n")
                   .arg(name, values[0], values[1], values[2]);
    }
    // No profile and an unknown name both leave the three defaults and an empty status bar; what
    // tells them apart is the log, silent for None and with one entry naming the unknown text.
    QTest::newRow("none") << QByteArray("[Machine]\nprofile = None\n") << QString() << defaults << QString();
    QTest::newRow("edited to an unknown name")
        << QByteArray("[Machine]\nprofile = Grbl 9\n") << QString() << defaults
        << "Ketrun.ini: 'Grbl 9' in section 'Machine' is not a machine profile; using None\n";
}

// A saved profile is in force from start-up, shown as choosing it shows it;
// Ketrun.ini is read, not written.
void MachineEntryTest::machine_section_read_at_start_up()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, shown);
    QFETCH(QStringList, values);
    QFETCH(QString, entry);
    start();  // the factory file first, then the section added as a user would
    window_.reset();
    // These bytes are kept for the last check. The first window is closed before they are written,
    // so that nothing it might do while closing can land on top of the added section.
    const QByteArray ini = read_bytes(folder_->file("Ketrun.ini")) + "\n" + section;
    write_bytes(folder_->file("Ketrun.ini"), ini);
    window_ = ketrun::start_up();
    QCOMPARE(status(), shown);
    // gyro shows the extension, pizza the comment character and cod the tool-change code, in the
    // order of the values column.
    QCOMPARE(child<QLabel>(*window_, "gyro")->text(), values[0]);
    QCOMPARE(child<QLabel>(*window_, "pizza")->text(), values[1]);
    QCOMPARE(child<QLabel>(*window_, "cod")->text(), values[2]);
    const QStringList logged = entries(*window_);
    // The count is checked first because a failed QCOMPARE leaves the function: logged[0] is
    // reached with exactly one entry there.
    QCOMPARE(logged.size(), entry.isEmpty() ? 0 : 1);
    if (!entry.isEmpty())
        QVERIFY2(logged[0].endsWith(entry), qPrintable(logged[0]));
    QCOMPARE(read_bytes(folder_->file("Ketrun.ini")), ini);
}

void MachineEntryTest::choosing_a_profile_sets_its_values_and_start_checks()
{
    start();
    QVERIFY(choose_row(1));  // the first profile after None: Grbl 1.1
    QCOMPARE(status(), QStringLiteral("Machine: Grbl 1.1"));
    QCOMPARE(child<QLabel>(*window_, "gyro")->text(), QStringLiteral("gcode"));
    QCOMPARE(child<QLabel>(*window_, "cod")->text(), QStringLiteral("M0 (TOOL CHANGE)"));
    for (int line = 4; line <= 6; ++line)
        QVERIFY(child<QLabel>(*window_, QString("instruction%1_label").arg(line))->palette().color(QPalette::WindowText) !=
                QColor(Qt::black));
    QCOMPARE(entries(*window_).size(), 3);  // one per value stored, as the Change... commands log
    const QByteArray ini = read_bytes(folder_->file("Ketrun.ini"));
    QVERIFY2(ini.contains("[Machine]") && ini.contains("profile = Grbl 1.1"), ini.constData());
    QVERIFY2(ini.contains("toolchange = M0 (TOOL CHANGE)"), ini.constData());

    // The job holds G64 P0.001, which the Grbl profile has to take out. The profile must be chosen
    // before Start, since Start fits the job to the profile in force and names the output by its
    // extension: sign.ngc becomes jobs/sign.gcode.
    choose_job_file(*window_, *folder_, "first_file_button", "sign.ngc",
                    "G21\nG17 G64 P0.001 M3 S3000\nG0 Z5\nG1 Z-1 F100\nM2\n");
    child<QAbstractButton>(*window_, "startb")->click();
    const QStringList logged = entries(*window_);
    // filter() looks for the text inside entries and contains() for a whole entry, so the first
    // line allows more text around the message and the second does not.
    QCOMPARE(logged.filter("Fitted for Grbl 1.1: removed G64 P0.001").size(), 1);
    QVERIFY2(logged.contains("Machine check (Grbl 1.1): no problems found\n"), qPrintable(logged.join("|")));
    QVERIFY(!read_bytes(folder_->file("jobs/sign.gcode")).contains("G64"));
}

// Also with the fields changed and a report read before Cancel.
void MachineEntryTest::cancelling_changes_nothing()
{
    start();
    const QByteArray ini = read_bytes(folder_->file("Ketrun.ini"));
    QVERIFY(answer_dialog([](ketrun::MachineProfileDialog* dialog) {
        dialog->findChild<QListWidget*>("profile_list")->setCurrentRow(1);
        fill_body(dialog, "30", "2", true);
        dialog->reject();
    }));
    QCOMPARE(status(), QString());
    QVERIFY(entries(*window_).isEmpty());
    QCOMPARE(settings_bytes(folder_->file("Ketrun.ini")), ini);
    QCOMPARE(window_->snapshot().body, gcode::MachineBody{});
}

void MachineEntryTest::ok_stores_the_body_data()
{
    // A value equal to its default is not written: height 40 and plate 0 leave no key, while 35
    // gives toolchange_height = 35. The keys in not_stored are searched for as parts of the text,
    // so max_rate stands for max_rate_x, max_rate_y and max_rate_z together.
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("plate");
    QTest::addColumn<bool>("report");            // Grbl's `$$` report read into the motion fields
    QTest::addColumn<QStringList>("stored");     // lines of the Machine section
    QTest::addColumn<QStringList>("not_stored"); // keys left out
    QTest::newRow("the defaults") << "40" << "0" << false << QStringList{}
                                  << QStringList{"toolchange_height", "touch_plate", "max_rate"};
    QTest::newRow("a height") << "35" << "0" << false << QStringList{"toolchange_height = 35"}
                              << QStringList{"touch_plate", "max_rate"};
    QTest::newRow("a plate") << "40" << "2.5" << false << QStringList{"touch_plate = 2.5"}
                             << QStringList{"toolchange_height", "max_rate"};
    QTest::newRow("the motion settings")
        << "40" << "0" << true
        << QStringList{"max_rate_x = 8000",      "max_rate_y = 8000",      "max_rate_z = 500",
                       "acceleration_x = 500",   "acceleration_y = 500",   "acceleration_z = 50",
                       "junction_deviation = 0.02", "arc_tolerance = 0.002"}
        << QStringList{"toolchange_height", "touch_plate"};
    QTest::newRow("everything") << "52.5" << "1" << true
                                << QStringList{"toolchange_height = 52.5", "touch_plate = 1", "acceleration_z = 50"}
                                << QStringList{};
}

// Kept in the Machine section, in the window's snapshot, and again after a restart.
void MachineEntryTest::ok_stores_the_body()
{
    QFETCH(QString, height);
    QFETCH(QString, plate);
    QFETCH(bool, report);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, not_stored);
    start();
    QVERIFY(answer_dialog([&](ketrun::MachineProfileDialog* dialog) {
        dialog->findChild<QListWidget*>("profile_list")->setCurrentRow(1);  // Grbl 1.1, which probes
        fill_body(dialog, height, plate, report);
        // Return goes to the dialog as a key, so this way to OK runs through the default button
        // and its checks, as for a user.
        QTest::keyClick(dialog, Qt::Key_Return);
        if (dialog->isVisible())
            dialog->reject();  // OK refused: fail below, don't hang
    }));
    const gcode::MachineBody expected{height.toDouble(), plate.toDouble(),
                                      report ? std::optional(grbl_motion()) : std::nullopt};
    QCOMPARE(window_->snapshot().body, expected);
    const QByteArray ini = read_bytes(folder_->file("Ketrun.ini"));
    // Cut from the section's heading on, so that an equal line in an earlier section can't pass
    // for the stored one. The line end added to each line below matters too: without it,
    // toolchange_height = 35 would also be found in toolchange_height = 35.5.
    const QByteArray machine = ini.mid(ini.indexOf("[Machine]"));
    for (const QString& line : stored)
        QVERIFY2(machine.contains(native((line + u'\n').toUtf8())), qPrintable(line + " not in\n" + ini));
    for (const QString& key : not_stored)
        QVERIFY2(!ini.contains(key.toUtf8()), qPrintable(key + " in\n" + ini));
    QCOMPARE(entries(*window_).size(), 3);  // the profile's three values, nothing more

    restart();
    QCOMPARE(window_->snapshot().body, expected);
    const QStringList logged = entries(*window_);  // the profile in force, nothing about the body
    QVERIFY2(logged.size() == 1 && logged[0].startsWith("Machine profile Grbl 1.1 from Ketrun.ini"),
             qPrintable(logged.join("|")));
}

void MachineEntryTest::start_up_reads_the_body_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("plate");
    QTest::addColumn<double>("x_rate");   // 0: no motion settings; else the others are Grbl's factory values
    QTest::addColumn<QString>("warned");  // in the one message; empty: none
    QTest::newRow("nothing of the body") << QByteArray("[Machine]\nprofile = None\n") << 40.0 << 0.0 << 0.0
                                         << QString();
    // One key of the motion settings is enough to have them all: max_rate_x = 9000 is taken and
    // the rest are filled with the factory values.
    QTest::newRow("every kind")
        << QByteArray("[Machine]\ntoolchange_height = 25\ntouch_plate = 1.5\nmax_rate_x = 9000\n") << 25.0 << 1.5
        << 9000.0 << QString();
    QTest::newRow("a word for the height") << QByteArray("[Machine]\ntoolchange_height = high\n") << 40.0 << 0.0
                                           << 0.0 << "'high' for toolchange_height";
    // The refused -5 still counts as a motion key: the settings exist, the Y rate falls back to
    // the factory value, and so X is expected at 500, not at the 0 that would mean no motion
    // settings.
    QTest::newRow("a negative rate") << QByteArray("[Machine]\nmax_rate_y = -5\n") << 40.0 << 0.0 << 500.0
                                     << "'-5' for max_rate_y";
}

void MachineEntryTest::start_up_reads_the_body()
{
    QFETCH(QByteArray, section);
    QFETCH(double, height);
    QFETCH(double, plate);
    QFETCH(double, x_rate);
    QFETCH(QString, warned);
    start();  // the factory file first, then the section added as a user would
    window_.reset();
    write_bytes(folder_->file("Ketrun.ini"), read_bytes(folder_->file("Ketrun.ini")) + "\n" + section);
    window_ = ketrun::start_up();
    std::optional<gcode::MotionSettings> motion;
    if (x_rate > 0) {
        motion.emplace();
        motion->max_rate[0] = x_rate;
    }
    QCOMPARE(window_->snapshot().body, (gcode::MachineBody{height, plate, motion}));
    const QStringList logged = entries(*window_);
    QCOMPARE(logged.size(), warned.isEmpty() ? 0 : 1);
    if (!warned.isEmpty())
        QVERIFY2(logged[0].contains(warned), qPrintable(logged[0]));
}

// OK refused: the dialog stays, and nothing is stored or changed.
void MachineEntryTest::a_bad_value_stores_nothing()
{
    start();
    const QByteArray ini = read_bytes(folder_->file("Ketrun.ini"));
    bool refused = false;
    QVERIFY(answer_dialog([&](ketrun::MachineProfileDialog* dialog) {
        dialog->findChild<QListWidget*>("profile_list")->setCurrentRow(1);
        fill_body(dialog, "30", "2", true);
        // Must come after fill_body(): reading the report puts 500 into this field and would wipe
        // out the bad text. Everything else typed is good, so a store that stopped halfway would
        // show up in the file or in the snapshot.
        field(dialog, "max_rate_z")->setText("slow");
        QTest::keyClick(dialog, Qt::Key_Return);
        refused = dialog->isVisible();
        dialog->reject();
    }));
    QVERIFY(refused);
    QCOMPARE(status(), QString());
    QVERIFY(entries(*window_).isEmpty());
    QCOMPARE(settings_bytes(folder_->file("Ketrun.ini")), ini);
    QCOMPARE(window_->snapshot().body, gcode::MachineBody{});
}

// The tool change Start writes between MAIN and CLEAN rises to the chosen
// height and probes the chosen plate.
void MachineEntryTest::start_writes_the_tool_change_of_the_body()
{
    start();
    QVERIFY(answer_dialog([](ketrun::MachineProfileDialog* dialog) {
        dialog->findChild<QListWidget*>("profile_list")->setCurrentRow(1);  // Grbl 1.1
        fill_body(dialog, "35", "2", false);
        dialog->accept();
    }));
    // A clean-up job and a main job are both needed, since the tool change is written between the
    // two.
    choose_job_file(*window_, *folder_, "clean_button", "pocket.ngc", "G21\nG0 Z5\nG1 Z-1 F100\nM2\n");
    choose_job_file(*window_, *folder_, "first_file_button", "sign.ngc", "G21\nG0 Z5\nG1 Z-1 F100\nM2\n");
    child<QAbstractButton>(*window_, "startb")->click();
    const QByteArray written = read_bytes(folder_->file("jobs/sign.gcode"));
    // Height 35 becomes the Z of the rapid move. Plate 2 goes into G10 L20, which makes the
    // present position read Z2: with the tool touching a plate 2 mm thick, zero then lies at the
    // plate's underside.
    QVERIFY2(written.contains(native("G0 Z35 F300\n")), written.constData());
    QVERIFY2(written.contains(native("G10 L20 P0 Z2\n")), written.constData());
}

// Clear, then OK: no motion settings, also after a restart.
void MachineEntryTest::cleared_motion_settings_stay_cleared()
{
    start();
    // Makes the answer for one opening of the dialog. The inner function keeps its own copy of
    // clear, because it runs after the outer one has returned. No list line is picked, so the body
    // is stored with None selected as well.
    const auto answer = [](bool clear) {
        return [clear](ketrun::MachineProfileDialog* dialog) {
            if (clear)
                child<QPushButton>(*dialog, "clear_motion")->click();
            else
                fill_body(dialog, "40", "0", true);
            dialog->accept();
        };
    };
    QVERIFY(answer_dialog(answer(false)));
    QCOMPARE(window_->snapshot().body.motion, std::optional(grbl_motion()));
    QVERIFY(answer_dialog(answer(true)));
    QVERIFY(!window_->snapshot().body.motion.has_value());

    // Checks the file and not just the window: motion keys left behind in Ketrun.ini would be read
    // again here and bring the settings back. The file's text is the message on failure.
    restart();
    QVERIFY2(!window_->snapshot().body.motion.has_value(), read_bytes(folder_->file("Ketrun.ini")).constData());
}

QTEST_MAIN(MachineEntryTest)
void MachineEntryTest::saved_profile_joins_a_real_job_that_passes_its_check_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("toolchange");  // typed after start-up; empty: the profile's own
    for (const gcode::MachineProfile& profile : gcode::machine_profiles()) {
        // Two rows for each profile, because the check has to pass with the profile's own
        // tool-change code and also with the factory text typed over it.
        const QByteArray name(profile.name.data(), static_cast<qsizetype>(profile.name.size()));
        QTest::addRow("%s, its own tool-change code", profile.id.data()) << name << QString();
        QTest::addRow("%s, the factory tool-change code", profile.id.data()) << name << "M0 ==== TOOL CHANGE ====";
    }
}

// As a user would the next day: the profile saved, the window started with a
// real F-Engrave job, its clean-up files found, Start.
void MachineEntryTest::saved_profile_joins_a_real_job_that_passes_its_check()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, toolchange);
    const QString sample = QStringLiteral(KETRUN_VCARVE_SAMPLE);
    // Skipped on Windows, failed elsewhere: a missing sample must not look like a pass where the
    // path can be reached. Both macros leave the function.
    if (!QFileInfo::exists(sample + "/text.ngc")) {
#ifdef Q_OS_WIN
        QSKIP("The V-carve sample's Linux path can't be reached under Wine");
#endif
        QFAIL("The V-carve sample is missing");
    }
    // QFile::copy() doesn't make folders, so jobs has to exist first. Working on copies keeps the
    // joined file, which is written beside the job, out of the sample's folder.
    QDir().mkpath(folder_->file("jobs"));
    for (const char* name : {"text.ngc", "text_v_clean.ngc", "text_clean.ngc"})
        QVERIFY(QFile::copy(sample + "/" + name, folder_->file(QString("jobs/") + name)));
    start();
    window_.reset();
    write_bytes(folder_->file("Ketrun.ini"), read_bytes(folder_->file("Ketrun.ini")) + "\n[Machine]\nprofile = " + profile + "\n");
    window_ = ketrun::start_up({folder_->file("jobs/text.ngc")});
    // Typed after start-up, when the saved profile has set its own code, so that the typed text is
    // the one in force at Start.
    if (!toolchange.isEmpty()) {
        auto* button = child<QAbstractButton>(*window_, "toolchange_button");
        QVERIFY(enter_text([button] { button->click(); }, toolchange).opened);
    }
    menu_entry(*window_, "File", "Find Clean-up Files")->trigger();
    QVERIFY(!child<QLabel>(*window_, "clean_file")->text().startsWith("No "));
    child<QAbstractButton>(*window_, "startb")->click();

    const QStringList logged = entries(*window_);
    QVERIFY2(logged.contains("Machine check (" + QString::fromUtf8(profile) + "): no problems found\n"),
             qPrintable(logged.join("|")));
    // The output's name is built from the extension the window shows, as it differs between
    // profiles. Being larger than text.ngc alone is the sign that the clean-up files were joined
    // to it.
    const QString written = folder_->file("jobs/text." + child<QLabel>(*window_, "gyro")->text());
    QVERIFY2(QFileInfo(written).size() > QFileInfo(folder_->file("jobs/text.ngc")).size(), qPrintable(written));
}

#include "tst_machine_entry.moc"
