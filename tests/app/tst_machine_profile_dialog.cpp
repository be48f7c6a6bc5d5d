// The "Machine Profile" dialog: a line for None and for each profile with
// what it sets, the profile in use selected, and what OK, a double click and
// Cancel give back; the status bar's text.
#include "window_test_support.h"

#include "app/machine_profile_dialog.h"

#include <QListWidget>
#include <QtTest>

using namespace test_support;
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
};

namespace {

const gcode::MachineProfile* profile(const char* id) { return gcode::find_machine_profile(id); }

QListWidget* list_of(QWidget* dialog) { return child<QListWidget>(*dialog, QStringLiteral("profile_list")); }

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
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("None \u2014 ")));
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const QString line = list->item(static_cast<int>(i) + 1)->text();
        QVERIFY2(line.startsWith(QString::fromUtf8(profiles[i].name.data(), profiles[i].name.size()) +
                                     QStringLiteral(" \u2014 ")),
                 qPrintable(line));
        QVERIFY2(line.contains(QString::fromUtf8(profiles[i].extension.data(), profiles[i].extension.size())),
                 qPrintable(line));
        QVERIFY(!line.contains(u'\n'));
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
    const auto result = MachineProfileDialog::choose(profile("grbl"));
    QVERIFY(answering.answered());
    if (chosen == u"cancelled")
        QVERIFY(!result.has_value());
    else
        QCOMPARE(result, std::optional<const gcode::MachineProfile*>(chosen == u"none" ? nullptr
                                                                                          : profile(chosen.toUtf8().constData())));
}

void MachineProfileDialogTest::status_bar_text()
{
    QCOMPARE(ketrun::machine_status_text(profile("grbl")), QStringLiteral("Machine: Grbl 1.1"));
    QCOMPARE(ketrun::machine_status_text(nullptr), QStringLiteral("Machine: None"));
}

QTEST_MAIN(MachineProfileDialogTest)
#include "tst_machine_profile_dialog.moc"
