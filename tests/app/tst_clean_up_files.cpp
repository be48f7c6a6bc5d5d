// Finding a job's clean-up files beside MAIN: the File menu's "Find Clean-up
// Files", and the entry that offers them whenever MAIN is chosen.
#include "window_test_support.h"

#include "app/main_window/main_window.h"
#include "app/main_window/startup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

using namespace test_support;

// Each row fills a folder with small files, chooses MAIN in a real main window and compares the
// slot displays and the newly logged entries with the row's columns. Qt Test calls init() and
// cleanup() around every data row, so no row sees another's files, slots or entries.
class CleanUpFilesTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void find_clean_up_files_data();
    void find_clean_up_files();
    void choosing_main_offers_them_data();
    void choosing_main_offers_them();

private:
    QString shown(const QString& display) const;

    // Lives as long as the test object, so it exists before the first window and outlasts the
    // last, while the two pointers below are renewed for each row.
    QtSettingsFolder qt_settings_;
    std::unique_ptr<WorkingFolder> folder_;
    std::unique_ptr<ketrun::MainWindow> window_;
};

void CleanUpFilesTest::init()
{
    // The folder comes first so that start_up() already runs with it in place.
    folder_ = std::make_unique<WorkingFolder>();
    QVERIFY(folder_->isValid());
    window_ = ketrun::start_up();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void CleanUpFilesTest::cleanup()
{
    // The reverse of init(): the window goes before the folder whose files it shows. The leftover
    // check comes last, so the main window itself isn't counted.
    window_.reset();
    folder_.reset();
    const QStringList left = close_leftover_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
}

// The file name a slot display shows, "-" while unset.
QString CleanUpFilesTest::shown(const QString& display) const
{
    // "No CLEAN file selected" gives "-", and a path ending in jobs/sign_clean.ngc gives
    // "sign_clean.ngc".
    const QString text = child<QLabel>(*window_, display)->text();
    return text.startsWith(u"No ") ? QStringLiteral("-") : QFileInfo(text).fileName();
}

void CleanUpFilesTest::find_clean_up_files_data()
{
    QTest::addColumn<QStringList>("files");  // in the job's folder; MAIN is the first
    QTest::addColumn<QString>("vclean_before");  // chosen before, from another folder
    QTest::addColumn<QString>("clean_before");
    QTest::addColumn<QString>("vclean");  // the file names shown afterwards, "-" for none
    QTest::addColumn<QString>("clean");
    QTest::addColumn<QStringList>("logged");

    const QString vclean = QStringLiteral("The VCLEAN file was selected\n");
    const QString clean = QStringLiteral("The CLEAN file was selected\n");
    const QString none = QStringLiteral("No clean-up files found beside sign.ngc\n");
    // A null string: the test skips choosing a slot whose "before" column is empty.
    const QString unset;
    // plate_clean.ngc also has the ending, but sign_clean.ngc wins because it carries MAIN's base
    // name.
    QTest::newRow("both") << QStringList{"sign.ngc", "sign_v_clean.ngc", "sign_clean.ngc", "plate_clean.ngc"}
                          << unset << unset << "sign_v_clean.ngc" << "sign_clean.ngc" << QStringList{vclean, clean};
    QTest::newRow("V-CLEAN only") << QStringList{"sign.ngc", "sign_v_clean.ngc"} << unset << unset
                                  << "sign_v_clean.ngc" << "-" << QStringList{vclean};
    QTest::newRow("CLEAN only") << QStringList{"sign.ngc", "sign_clean.ngc"} << unset << unset << "-"
                                << "sign_clean.ngc" << QStringList{clean};
    // Near misses: sign_clean.nc and sign_clean.ngc.bak don't end in _clean.ngc, so neither is
    // taken.
    QTest::newRow("none") << QStringList{"sign.ngc", "plate.ngc", "sign_clean.nc", "sign_clean.ngc.bak"} << unset
                          << unset << "-" << "-" << QStringList{none};
    // No name matches sign here, but a file that is alone in having its ending is still taken.
    QTest::newRow("the only ones with the endings")
        << QStringList{"sign.ngc", "Sign1_v_clean.ngc", "Sign1_clean.ngc"} << unset << unset << "Sign1_v_clean.ngc"
        << "Sign1_clean.ngc" << QStringList{vclean, clean};
    // Without a match to MAIN's name, two candidates leave the slot unset.
    QTest::newRow("two with the ending: neither")
        << QStringList{"sign.ngc", "a_clean.ngc", "b_clean.ngc"} << unset << unset << "-" << "-"
        << QStringList{none};
    // a_v_clean.ngc ends in _clean.ngc too, so a plain test of the ending would put it in both
    // slots.
    QTest::newRow("a V-CLEAN file is no CLEAN file")
        << QStringList{"sign.ngc", "a_v_clean.ngc"} << unset << unset << "a_v_clean.ngc" << "-"
        << QStringList{vclean};
    QTest::newRow("MAIN is not its own clean-up file")
        << QStringList{"old_clean.ngc"} << unset << unset << "-" << "-"
        << QStringList{"No clean-up files found beside old_clean.ngc\n"};
    // A filled slot is left alone, even with a better match beside MAIN, and only the slot that
    // changed is logged.
    QTest::newRow("a chosen V-CLEAN file stays")
        << QStringList{"sign.ngc", "sign_v_clean.ngc", "sign_clean.ngc"} << "x.ngc" << unset << "x.ngc"
        << "sign_clean.ngc" << QStringList{clean};
    QTest::newRow("both chosen already")
        << QStringList{"sign.ngc", "sign_v_clean.ngc", "sign_clean.ngc"} << "x.ngc" << "y.ngc" << "x.ngc"
        << "y.ngc" << QStringList{"The V-CLEAN and CLEAN files are already chosen\n"};
    QTest::newRow("MAIN unset") << QStringList{} << unset << unset << "-" << "-"
                                << QStringList{"Choose the MAIN file first: its clean-up files are found beside it\n"};
}

void CleanUpFilesTest::find_clean_up_files()
{
    QFETCH(QStringList, files);
    QFETCH(QString, vclean_before);
    QFETCH(QString, clean_before);
    QFETCH(QString, vclean);
    QFETCH(QString, clean);
    QFETCH(QStringList, logged);
    // All files are made before MAIN is dropped, since choosing MAIN already looks for clean-up
    // files beside it.
    for (const QString& file : files)
        folder_->make_file("jobs/" + file);
    if (!files.isEmpty())
        QVERIFY(drop_files(child<QWidget>(*window_, "first_file"), {folder_->file("jobs/" + files[0])}));
    if (!vclean_before.isEmpty())
        QVERIFY(drop_files(child<QWidget>(*window_, "vclean_file"), {folder_->make_file("other/" + vclean_before)}));
    if (!clean_before.isEmpty())
        QVERIFY(drop_files(child<QWidget>(*window_, "clean_file"), {folder_->make_file("other/" + clean_before)}));
    // Choosing MAIN logs its own entry and perhaps an offer. If that makes two entries, mid(2)
    // leaves just what the menu command added.
    const qsizetype before = entries(*window_).size();

    menu_entry(*window_, "File", "Find Clean-up Files")->trigger();

    QCOMPARE(shown("vclean_file"), vclean);
    QCOMPARE(shown("clean_file"), clean);
    QCOMPARE(entries(*window_).mid(before), logged);
    // The name alone can't tell which folder a file came from. An earlier choice must still point
    // into other/, a found file into jobs/.
    if (vclean != u"-")
        QCOMPARE(child<QLabel>(*window_, "vclean_file")->text(),
                 QDir::toNativeSeparators(folder_->file((vclean_before.isEmpty() ? "jobs/" : "other/") + vclean)));
}

void CleanUpFilesTest::choosing_main_offers_them_data()
{
    QTest::addColumn<QString>("way");  // how MAIN is chosen: dialog, drop or start-up
    QTest::addColumn<QStringList>("files");  // in the job's folder; MAIN is the first
    QTest::addColumn<bool>("vclean_chosen");  // before MAIN
    QTest::addColumn<QStringList>("offer");  // the entries after MAIN's

    QTest::newRow("dialog, both") << "dialog" << QStringList{"sign.ngc", "sign_v_clean.ngc", "sign_clean.ngc"} << false
                                  << QStringList{"Press Ctrl+F to take sign_v_clean.ngc and sign_clean.ngc\n"};
    QTest::newRow("drop, CLEAN only") << "drop" << QStringList{"sign.ngc", "sign_clean.ngc"} << false
                                      << QStringList{"Press Ctrl+F to take sign_clean.ngc\n"};
    QTest::newRow("start-up, the only V-CLEAN file")
        << "start-up" << QStringList{"sign.ngc", "plate_v_clean.ngc"} << false
        << QStringList{"Press Ctrl+F to take plate_v_clean.ngc\n"};
    // Nothing found means no entry at all here, unlike the menu command, which reports it.
    QTest::newRow("drop, none") << "drop" << QStringList{"sign.ngc", "plate.ngc"} << false << QStringList();
    // One filled clean-up slot is enough to silence the offer, although sign_clean.ngc could still
    // fill CLEAN.
    QTest::newRow("dialog, V-CLEAN chosen already")
        << "dialog" << QStringList{"sign.ngc", "sign_v_clean.ngc", "sign_clean.ngc"} << true << QStringList();
}

void CleanUpFilesTest::choosing_main_offers_them()
{
    QFETCH(QString, way);
    QFETCH(QStringList, files);
    QFETCH(bool, vclean_chosen);
    QFETCH(QStringList, offer);
    for (const QString& file : files)
        folder_->make_file("jobs/" + file);
    const QString main = folder_->file("jobs/" + files[0]);
    if (vclean_chosen)
        QVERIFY(drop_files(child<QWidget>(*window_, "vclean_file"), {folder_->make_file("other/v.ngc")}));
    // Counted after the V-CLEAN drop, so that entry stays out of the comparison. In the start-up
    // row nothing has been logged yet, so the 0 taken from the old window also fits the new one.
    const qsizetype before = entries(*window_).size();

    // The last branch replaces the window from init(), because MAIN given at start-up needs a new
    // start. The new window is built before the old one is destroyed.
    if (way == u"dialog")
        QVERIFY(pick_file([this] { child<QAbstractButton>(*window_, "first_file_button")->click(); }, main).opened);
    else if (way == u"drop")
        QVERIFY(drop_files(child<QWidget>(*window_, "first_file"), {main}));
    else
        window_ = ketrun::start_up({main});

    QCOMPARE(entries(*window_).mid(before), QStringList{"The MAIN Gcode file was selected\n"} + offer);
    // The offer only names the files: choosing MAIN by itself must not fill the CLEAN slot.
    QCOMPARE(shown("clean_file"), QStringLiteral("-"));
}

// The class is defined in this source file, so its moc output has to be included below for the
// slots to be found.
QTEST_MAIN(CleanUpFilesTest)
#include "tst_clean_up_files.moc"
