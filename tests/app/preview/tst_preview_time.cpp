// When the tool passes the point under the pointer: the status bar tells it
// beside the job's whole time, following the summary's time model through
// dwells, probes and arcs, and says nothing away from the paths.
#include "preview_test_support.h"

#include "app/preview/preview_canvas.h"
#include "app/preview/preview_window.h"
#include "app/preview/show_preview.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace ketrun::preview;
using namespace preview_test;

class PreviewTimeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void the_time_the_tool_passes_the_pointer_data();
    void the_time_the_tool_passes_the_pointer();
    void each_stored_record_has_its_moves_time();

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<QWidget> main_window_;
};

void PreviewTimeTest::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    main_window_ = std::make_unique<QWidget>();
    main_window_->setWindowTitle(QStringLiteral("Ketrun"));
    main_window_->show();
}

void PreviewTimeTest::cleanup()
{
    main_window_.reset();
    const QStringList left = close_left_windows();
    QVERIFY2(left.isEmpty(), qPrintable("Windows left open: " + left.join(", ")));
    folder_.reset();
}

void PreviewTimeTest::the_time_the_tool_passes_the_pointer_data()
{
    QTest::addColumn<QByteArray>("gcode");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("said");
    // At F600 (10 mm/s) and no machine settings: length over feed.
    const QByteArray two_moves = "G21 G90\nG1 X60 F600\nG1 X120\n";
    QTest::newRow("the middle of the second of two 6 s moves") << two_moves << 90.0 << 0.0 << "at 0:00:09 of 0:00:12";
    QTest::newRow("the end of the first") << two_moves << 60.0 << 0.0 << "at 0:00:06 of 0:00:12";
    QTest::newRow("a dwell before the second") << QByteArray("G21 G90\nG1 X60 F600\nG4 P3\nG1 X120\n") << 90.0 << 0.0
                                               << "at 0:00:12 of 0:00:15";
    // A probe of 1 mm at 60 mm/min takes 1 s and is stored as no record.
    QTest::newRow("after a probe") << QByteArray("G21 G90\nG1 X60 F600\nG38.2 Z-1 F60\nG1 X120 F600\n") << 90.0 << 0.0
                                   << "at 0:00:10 of 0:00:13";
    // Half a circle of radius 10 (31.4 mm) after 1 s: its top at 1 + 1.57 s.
    QTest::newRow("the top of an arc") << QByteArray("G21 G90\nG1 X10 F600\nG3 X-10 Y0 I-10 J0\n") << 0.0 << 10.0
                                       << "at 0:00:03 of 0:00:04";
    QTest::newRow("far from any path") << two_moves << 60.0 << 40.0 << QString();
}

void PreviewTimeTest::the_time_the_tool_passes_the_pointer()
{
    QFETCH(QByteArray, gcode);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, said);
    const QString main = folder_->filePath("job.ngc");
    QVERIFY(write_file(main, gcode));
    ketrun::RunSnapshot snapshot;
    snapshot.main = main.toStdString();
    ketrun::show_preview(main_window_.get(), snapshot);
    auto* window = main_window_->findChild<PreviewWindow*>();
    QTRY_VERIFY(window->loaded());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* canvas = window->findChild<PreviewCanvas*>("canvas");
    const QPointF at = canvas->camera().to_screen({x, y, 0});
    QMouseEvent event(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &event);
    QTRY_VERIFY(!window->pointer_time_pending());
    const QString text = window->findChild<QLabel*>("pointer_position")->text();
    QVERIFY2(text.startsWith(QStringLiteral("X ")), qPrintable(text));
    if (said.isEmpty())
        QVERIFY2(!text.contains(QStringLiteral(" of ")), qPrintable(text));
    else
        QVERIFY2(text.endsWith(said), qPrintable(text));
}

// Jumps, arcs, a probe and a move from an unknown place: every record the
// scene stores has the times of the move it belongs to.
void PreviewTimeTest::each_stored_record_has_its_moves_time()
{
    const auto loaded = load(text_job({{Slot::main, "G21 G90\nG0 X5 Y5\nG1 Z-1 F600\nG2 X15 Y5 I5 J0\nG38.2 Z-3 F60\n"
                                                    "G1 X20\nG28\nG0 X0 Y0\nG1 X-5 F300\n"}}));
    const MoveStore& moves = loaded->scene.moves;
    QCOMPARE(loaded->times.size(), moves.size());
    double last_end = 0;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const RecordTime& span = loaded->times[i];
        QVERIFY2(span.start >= 0 && span.end >= span.start, qPrintable(QString::number(i)));
        if (moves[i].kind() != PointKind::arc_centre) {
            QVERIFY2(span.start >= last_end - 1e-4, qPrintable(QString::number(i)));
            last_end = span.end;
        }
    }
    QCOMPARE(loaded->times[moves.size() - 1].end, static_cast<float>(loaded->summary.time));
}

QTEST_MAIN(PreviewTimeTest)
#include "tst_preview_time.moc"
