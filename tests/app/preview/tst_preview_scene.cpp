// What the reading gathers for the drawing beside the moves: where the tool
// is changed, arcs kept whole, the depths the shading spans; and that the
// Carved view, cutting the stored moves, carves what the job read on its
// own for the carving carves.
#include "preview_test_support.h"

#include "app/preview/stored_cut_paths.h"
#include "carving/carved_moves.h"
#include "carving/carver.h"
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
    void the_stored_moves_carve_as_the_jobs_own_data();
    void the_stored_moves_carve_as_the_jobs_own();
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

void PreviewSceneTest::the_stored_moves_carve_as_the_jobs_own_data()
{
    QTest::addColumn<std::string>("main");
    QTest::addColumn<std::string>("clean");
    QTest::newRow("lines, above and below the top") << square << std::string("G0 X12 Y12\nG1 Z-2 F300\nG1 X18 Z0.5\n");
    QTest::newRow("arcs in every plane")
        << std::string("G21 G90 G0 X10 Y0\nG1 Z-1 F300\nG3 X-10 Y0 I-10 J0\nG18 G2 X-6 Z-3 I2 K0\n"
                       "G19 G3 Y4 Z-1 J2 K1\nG17 G2 X-6 Y4 I3 J0 P2\n")
        << std::string("G0 X0 Y0\nG1 Z-0.5 F300\nG2 X0 Y0 I3 J0\n");
    // Ends a hair apart: rounded to floats the arc would be a whole circle.
    QTest::newRow("an arc floats don't keep")
        << std::string("G21 G90 G0 X10 Y0.1\nG1 Z-1 F100\nG3 X10 Y0.100000002 I-10 J0\nG1 X12\n") << std::string();
    QTest::newRow("a cut from where the machine homed")
        << std::string("G21 G90 G0 X5 Y5\nG1 Z-1 F100\nG28\nG1 X8 Y8 Z-1.5 F100\nG0 Z5\n") << std::string();
    QTest::newRow("a cut beyond any machine")
        << std::string("G21 G90 G0 X0 Y0\nG1 Z-1 F100\nG1 X2000000\nG1 X3 Y3\nG1 X5\n") << std::string();
}

// The same grid carved from the preview's stored moves and from the job
// read straight into the carving's own store: the same depth everywhere.
void PreviewSceneTest::the_stored_moves_carve_as_the_jobs_own()
{
    QFETCH(std::string, main);
    QFETCH(std::string, clean);
    const Job job = clean.empty() ? text_job({{Slot::main, main}}) : text_job({{Slot::main, main}, {Slot::clean, clean}});
    const auto loaded = load(job);
    QVERIFY(loaded);
    const std::vector<ketrun::carving::Tool> tools = {ketrun::carving::Tool{ketrun::carving::ToolKind::vbit, 60, 6},
                                                      ketrun::carving::Tool{ketrun::carving::ToolKind::ball, 0, 2}};
    ketrun::carving::CarvedMoves own;
    ketrun::carving::CarvedMovesCollector collector(own);
    ketrun::gcode::read_job(job, collector);
    const ketrun::gcode::Bounds extent = own.cut_extent(tools);
    const ketrun::gcode::Bounds stored_extent = loaded->cut_bounds.extent(tools);
    QVERIFY(!extent.empty());
    QCOMPARE(stored_extent.min, extent.min);
    QCOMPARE(stored_extent.max, extent.max);

    ketrun::carving::Grid grid;
    grid.pitch = 0.05;
    grid.origin_x = extent.min.x;
    grid.origin_y = extent.min.y;
    grid.width = static_cast<std::uint32_t>((extent.max.x - extent.min.x) / grid.pitch) + 1;
    grid.height = static_cast<std::uint32_t>((extent.max.y - extent.min.y) / grid.pitch) + 1;
    ketrun::carving::DepthMap expected(grid), carved(grid);
    ketrun::carving::carve(own, tools, expected);
    ketrun::carving::carve(StoredCutPaths(loaded->scene), tools, carved);
    float deepest = 0;
    for (std::uint32_t row = 0; row < grid.height; ++row)
        for (std::uint32_t column = 0; column < grid.width; ++column) {
            const float want = expected.row(row)[column];
            deepest = std::max(deepest, want);
            QVERIFY2(std::abs(carved.row(row)[column] - want) <= 1e-6f,
                     qPrintable(QStringLiteral("row %1 column %2: %3, not %4").arg(row).arg(column)
                                    .arg(carved.row(row)[column]).arg(want)));
        }
    QVERIFY(deepest > 0.4f);
}

QTEST_MAIN(PreviewSceneTest)
#include "tst_preview_scene.moc"
