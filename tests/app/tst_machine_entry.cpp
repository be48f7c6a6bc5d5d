// "Machine Profile..." in the Input menu and the status bar: a chosen profile
// sets the three values as the Change... commands do, is kept in Ketrun.ini's
// Machine section, is read back at start-up, and Start fits and checks for it.
#include "window_test_support.h"

#include "app/machine_profile_dialog.h"
#include "app/main_window.h"
#include "app/startup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QtTest>

using namespace test_support;

class MachineEntryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void none_at_start_up_and_no_machine_section_written();
    void machine_section_read_at_start_up_data();
    void machine_section_read_at_start_up();
    void choosing_a_profile_sets_its_values_and_start_checks();
    void cancelling_changes_nothing();

private:
    void start(const QByteArray& ini = {});
    bool choose_row(int row);  // in the dialog; -1 cancels
    // The status bar's text; none until a profile is chosen or read.
    QString status() const
    {
        const auto* label = window_->findChild<QLabel*>("machine_label");
        return label ? label->text() : QString();
    }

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
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

void MachineEntryTest::start(const QByteArray& ini)
{
    if (!ini.isEmpty())
        write_bytes(folder_->file("Ketrun.ini"), ini);
    window_ = ketrun::start_up();
}

bool MachineEntryTest::choose_row(int row)
{
    DialogAnswer<ketrun::MachineProfileDialog> answer([row](ketrun::MachineProfileDialog* dialog) {
        if (row < 0)
            return dialog->reject();
        dialog->findChild<QListWidget*>("profile_list")->setCurrentRow(row);
        dialog->accept();
    });
    menu_entry(*window_, "Input", "Machine Profile...")->trigger();
    return answer.answered();
}

void MachineEntryTest::none_at_start_up_and_no_machine_section_written()
{
    start();
    QCOMPARE(status(), QString());
    QCOMPARE(window_->size(), QSize(1250, 540));
    QVERIFY(entries(*window_).isEmpty());
    QVERIFY(!read_bytes(folder_->file("Ketrun.ini")).contains("Machine"));
}

void MachineEntryTest::machine_section_read_at_start_up_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("warned");
    QTest::newRow("a profile") << QByteArray("[Machine]\nprofile = Grbl 1.1\n") << "Machine: Grbl 1.1" << false;
    QTest::newRow("none") << QByteArray("[Machine]\nprofile = None\n") << QString() << false;
    QTest::newRow("edited to an unknown name") << QByteArray("[Machine]\nprofile = Grbl 9\n") << QString() << true;
}

void MachineEntryTest::machine_section_read_at_start_up()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, shown);
    QFETCH(bool, warned);
    start();  // the factory file first, then the section added as a user would
    window_.reset();
    write_bytes(folder_->file("Ketrun.ini"), read_bytes(folder_->file("Ketrun.ini")) + "\n" + section);
    window_ = ketrun::start_up();
    QCOMPARE(status(), shown);
    const QStringList logged = entries(*window_);
    QCOMPARE(logged.size(), warned ? 1 : 0);
    if (warned)
        QVERIFY2(logged[0].contains("'Grbl 9'") && logged[0].contains("None"), qPrintable(logged[0]));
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

    choose_job_file(*window_, *folder_, "first_file_button", "sign.ngc",
                    "G21\nG17 G64 P0.001 M3 S3000\nG0 Z5\nG1 Z-1 F100\nM2\n");
    child<QAbstractButton>(*window_, "startb")->click();
    const QStringList logged = entries(*window_);
    QCOMPARE(logged.filter("Fitted for Grbl 1.1: removed G64 P0.001").size(), 1);
    QVERIFY2(logged.contains("Machine check (Grbl 1.1): no problems found\n"), qPrintable(logged.join("|")));
    QVERIFY(!read_bytes(folder_->file("jobs/sign.gcode")).contains("G64"));
}

void MachineEntryTest::cancelling_changes_nothing()
{
    start();
    const QByteArray ini = read_bytes(folder_->file("Ketrun.ini"));
    QVERIFY(choose_row(-1));
    QCOMPARE(status(), QString());
    QVERIFY(entries(*window_).isEmpty());
    QCOMPARE(read_bytes(folder_->file("Ketrun.ini")), ini);
}

QTEST_MAIN(MachineEntryTest)
#include "tst_machine_entry.moc"
