// What the reading gathers for the drawing beside the moves: where the tool
// is changed, arcs kept whole, the depths the shading spans.
#include "preview_test_support.h"

#include "files/errors.h"
#include "processing/run_jobs.h"

#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace ketrun::preview;
using namespace preview_test;
using ketrun::gcode::Point;

namespace {

const std::string square = "G21 G90\nG0 Z5\nG0 X10 Y10\nG1 Z-1 F300\nG1 X20\nG1 Y20\nG0 Z5\n";

}  // namespace

class PreviewSceneTest : public QObject {
    Q_OBJECT

private slots:
    void tool_change_is_marked_where_the_machine_stands_data();
    void tool_change_is_marked_where_the_machine_stands();
    void arcs_are_kept_whole();
    void shading_spans_the_cutting_depths_data();
    void shading_spans_the_cutting_depths();
    void the_touch_plate_probe_is_a_mark_not_a_cut();
};

void PreviewSceneTest::tool_change_is_marked_where_the_machine_stands_data()
{
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<std::vector<Point>>("marks");
    // The block Start puts before CLEAN lifts to Z40 and goes to X0 Y0 before its code line.
    QTest::newRow("the block before CLEAN") << QByteArray(square.c_str()) << true << QByteArray("M0")
                                            << std::vector<Point>{{0, 0, 40}};
    QTest::newRow("a code line that moves") << QByteArray(square.c_str()) << true << QByteArray("G0 X5 Y6")
                                            << std::vector<Point>{{5, 6, 40}};
    QTest::newRow("an M6 in MAIN") << QByteArray("G21 G0 X3 Y4 Z5\nM6 T2\nG0 X9\n") << false << QByteArray("M0")
                                   << std::vector<Point>{{3, 4, 5}};
    QTest::newRow("no CLEAN, no change") << QByteArray(square.c_str()) << false << QByteArray("M0")
                                         << std::vector<Point>{};
}

void PreviewSceneTest::tool_change_is_marked_where_the_machine_stands()
{
    QFETCH(QByteArray, main);
    QFETCH(bool, clean);
    QFETCH(QByteArray, code);
    QFETCH(std::vector<Point>, marks);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(write_file(folder.filePath("sign.ngc"), main));
    QVERIFY(write_file(folder.filePath("sign_c.ngc"), square.c_str()));
    ketrun::RunSnapshot snapshot;
    snapshot.main = folder.filePath("sign.ngc").toStdString();
    if (clean)
        snapshot.clean = folder.filePath("sign_c.ngc").toStdString();
    snapshot.toolchange = code.toStdString();
    const auto job = load(ketrun::run_jobs(snapshot).front());
    QCOMPARE(job->scene.tool_changes.size(), marks.size());
    for (std::size_t i = 0; i < marks.size(); ++i)
        QVERIFY(job->scene.tool_changes[i] == marks[i]);
}

void PreviewSceneTest::arcs_are_kept_whole()
{
    // Half a circle of radius 10 over the top, from X10 to X-10.
    const auto job = load(text_job({{Slot::main, "G21 G90 G0 X10 Y0\nG1 Z-1 F300\nG3 X-10 Y0 I-10 J0\n"}}));
    int arcs = 0, centres = 0;
    std::optional<Point> centre;
    job->scene.moves.for_each([&](const StoredPoint& point) {
        arcs += point.kind() == PointKind::arc;
        if (point.kind() == PointKind::arc_centre) {
            ++centres;
            centre = point.point();
        }
        return true;
    });
    QCOMPARE(arcs, 1);
    QCOMPARE(centres, 1);
    QVERIFY(centre && centre->x == 0 && centre->y == 0);
    QCOMPARE(job->scene.moves.size(), std::size_t{4});  // the rapid, the plunge, the arc and its centre
    // The extents reach the top of the arc, not only its ends.
    QCOMPARE(job->scene.extents.max.y, 10.0);
}

void PreviewSceneTest::shading_spans_the_cutting_depths_data()
{
    QTest::addColumn<QByteArray>("gcode");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::newRow("plunges from above the surface don't count")
        << QByteArray((main_square + clean_square).c_str()) << -1.0 << -2.0;
    QTest::newRow("a feed move back above the surface shades as the surface")
        << QByteArray("G21 G0 X0 Y0\nG1 Z-0.5 F300\nG1 X5 Z-1.5\nG1 Z3\n") << 0.0 << -1.5;
    QTest::newRow("cuts all above Z0") << QByteArray("G21 G0 X0 Y0 Z9\nG1 Z2 F300\nG1 X5 Z1\n") << 2.0 << 1.0;
}

void PreviewSceneTest::shading_spans_the_cutting_depths()
{
    QFETCH(QByteArray, gcode);
    QFETCH(double, top);
    QFETCH(double, bottom);
    const auto job = load(text_job({{Slot::main, gcode.toStdString()}}));
    QCOMPARE(job->scene.depth.top, top);
    QCOMPARE(job->scene.depth.bottom, bottom);
}

// With a profile and a touch plate, the job is read as Start writes it: the
// block probes down onto the plate, which the scene marks and never counts as a cut.
void PreviewSceneTest::the_touch_plate_probe_is_a_mark_not_a_cut()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(write_file(folder.filePath("sign.ngc"), square.c_str()));
    QVERIFY(write_file(folder.filePath("sign_c.ngc"), square.c_str()));
    ketrun::RunSnapshot snapshot;
    snapshot.main = folder.filePath("sign.ngc").toStdString();
    snapshot.clean = folder.filePath("sign_c.ngc").toStdString();
    snapshot.machine = ketrun::gcode::find_machine_profile("grbl");
    snapshot.toolchange = "M0 (TOOL CHANGE)";
    snapshot.body.touch_plate = 12;
    const auto job = load(ketrun::run_jobs(snapshot).front());
    QCOMPARE(job->scene.probes.size(), std::size_t{2});
    QVERIFY(job->scene.probes[0].from == (Point{0, 0, 40}));
    QVERIFY(job->scene.probes[0].to == (Point{0, 0, 12}));  // the plate's top, as the block sets it
    QVERIFY(job->scene.probes[1].to == (Point{0, 0, 12}));
    QCOMPARE(job->scene.depth.bottom, -1.0);
    QCOMPARE(job->summary.cut_bounds.max.z, 5.0);
    QCOMPARE(job->summary.pauses, std::uint64_t{2});
    QCOMPARE(job->job.pieces[1].note, std::string("re-zeroed on a 12 mm touch plate"));
}

QTEST_MAIN(PreviewSceneTest)
#include "tst_preview_scene.moc"
