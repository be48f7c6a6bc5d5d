// The camera: from the pointer to job coordinates and back at any zoom and
// in each view, zooming around the pointer, panning with it, fitting a job.
#include "app/preview/camera.h"

#include <QtTest>

#include <cmath>

using namespace ketrun::preview;
using ketrun::gcode::Bounds;
using ketrun::gcode::Point;

namespace {

constexpr QSizeF viewport(800, 600);

// The top left corner, a point between pixels, the exact middle, the last pixel, and a point
// outside the viewport, to the left and below.
const QPointF screen_points[] = {{0, 0}, {123.5, 77.25}, {400, 300}, {799, 599}, {-50, 650}};

// Compares each axis by itself. The tolerance is in the unit of the points given: pixels for
// to_screen(), plane units for plane_at().
bool near(QPointF a, QPointF b, double tolerance) { return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance; }

Bounds box(Point min, Point max)
{
    Bounds b;
    b.add(min);
    b.add(max);
    return b;
}

}  // namespace

// QtTest runs each slot ending in _data first and then its namesake once per row of the table it
// filled; the pan test has no table and runs once.
class PreviewCameraTest : public QObject {
    Q_OBJECT

private slots:
    void pointer_round_trips_at_every_zoom_data();
    void pointer_round_trips_at_every_zoom();
    void zoom_keeps_the_point_under_the_pointer_data();
    void zoom_keeps_the_point_under_the_pointer();
    void pan_moves_the_job_with_the_pointer();
    void fit_shows_the_whole_job_data();
    void fit_shows_the_whole_job();
};

void PreviewCameraTest::pointer_round_trips_at_every_zoom_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("centre");
    const std::pair<const char*, View> views[] = {{"top", View::top}, {"front", View::front}, {"side", View::side}, {"iso", View::iso}};
    // Four views at five scales make 20 rows. The centre lies away from the origin, so a
    // conversion that left it out in one direction only would not come back to the same pixel.
    for (const auto& [name, view] : views)
        for (const double scale : {0.02, 1.0, 7.3, 180.0, 25000.0})
            QTest::addRow("%s at %g px/mm", name, scale) << view << scale << QPointF(-12.5, 431.25);
}

void PreviewCameraTest::pointer_round_trips_at_every_zoom()
{
    QFETCH(View, view);
    QFETCH(double, scale);
    QFETCH(QPointF, centre);
    const Camera camera{view, scale, centre, viewport};
    // From the screen to the job and back, within a millionth of a pixel.
    for (const QPointF screen : screen_points) {
        const Point job = camera.job_point_at(screen);
        const QPointF back = camera.to_screen(job);
        QVERIFY2(near(back, screen, 1e-6), qPrintable(QStringLiteral("(%1, %2) came back as (%3, %4)")
                                                          .arg(screen.x()).arg(screen.y()).arg(back.x()).arg(back.y())));
    }
    // A job point on the plane the pointer reads comes back as itself.
    const Point on_plane = view == View::front ? Point{3.25, 0, -1.5}
                           : view == View::side ? Point{0, 3.25, -1.5}
                                                : Point{3.25, -1.5, 0};
    // Two screen coordinates can't tell depth, so this way round works only for points on the
    // plane that job_point_at() answers with: Y 0 in front, X 0 from the side, Z 0 in top and iso.
    const Point back = camera.job_point_at(camera.to_screen(on_plane));
    // A pixel covers more of the job when zoomed out, so the allowance grows there: 5e-5 at 0.02
    // px/mm, 1e-6 at 1 px/mm, and 1e-9 from 1000 px/mm up.
    const double tolerance = 1e-9 * std::max(1.0, 1000 / scale);
    QVERIFY(std::abs(back.x - on_plane.x) < tolerance && std::abs(back.y - on_plane.y) < tolerance &&
            std::abs(back.z - on_plane.z) < tolerance);
}

void PreviewCameraTest::zoom_keeps_the_point_under_the_pointer_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<double>("factor");
    QTest::newRow("top, in") << View::top << 1.2;
    QTest::newRow("top, out") << View::top << 1 / 1.2;
    QTest::newRow("front, far in") << View::front << 500.0;
    QTest::newRow("side, far out") << View::side << 0.002;
    QTest::newRow("iso, in") << View::iso << 3.0;
    // Starting from scale 10, these last two factors ask for 1e13 and 1e-11, so the limits decide
    // the result.
    QTest::newRow("top, beyond the closest zoom") << View::top << 1e12;
    QTest::newRow("top, beyond the farthest zoom") << View::top << 1e-12;
}

void PreviewCameraTest::zoom_keeps_the_point_under_the_pointer()
{
    QFETCH(View, view);
    QFETCH(double, factor);
    const Camera camera{view, 10, {40, 20}, viewport};
    for (const QPointF pointer : screen_points) {
        const Camera after = zoomed(camera, pointer, factor);
        QVERIFY(after.scale >= Camera::min_scale && after.scale <= Camera::max_scale);
        // The error allowed is relative to the scale: a factor of 500 gives 5000, which may be off
        // by 5e-6.
        QVERIFY(std::abs(after.scale - std::clamp(10 * factor, Camera::min_scale, Camera::max_scale)) < 1e-9 * after.scale);
        // This has to hold at the limits too, so the new centre must follow from the scale
        // actually reached and not from the factor asked for.
        QVERIFY(near(after.plane_at(pointer), camera.plane_at(pointer), 1e-9 * std::max(1.0, 1 / after.scale)));
    }
}

void PreviewCameraTest::pan_moves_the_job_with_the_pointer()
{
    const Camera camera{View::iso, 3.5, {10, -4}, viewport};
    const QPointF drag(37, -12);
    const Camera after = panned(camera, drag);
    // The points differ in height and distance, yet each must move by exactly the drag, 37 pixels
    // right and 12 up, even in the iso view.
    for (const Point p : {Point{0, 0, 0}, Point{150, 60, -2}, Point{-3, 7, 40}})
        QVERIFY(near(after.to_screen(p), camera.to_screen(p) + drag, 1e-9));
    QCOMPARE(after.scale, camera.scale);
}

void PreviewCameraTest::fit_shows_the_whole_job_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<Bounds>("extents");
    const Bounds wide = box({0, 0, -1}, {192.3, 50.5, 6.35});
    const Bounds tall = box({-5, -300, -0.2}, {5, 20, 0});
    // No height at all: seen from the front or the side this job is a line, so a fit can't rely on
    // both extents being above zero.
    const Bounds flat = box({10, 10, -1}, {30, 20, -1});
    // Half a millimetre wide but more than 20000 from the origin, so a small error in the centre
    // would push it out of view.
    const Bounds far = box({1e4, -2e4, 0}, {1e4 + 0.5, -2e4 + 0.25, 0.1});
    for (const auto& [name, view] : {std::pair{"top", View::top}, {"front", View::front}, {"side", View::side}, {"iso", View::iso}}) {
        QTest::addRow("%s, wide", name) << view << wide;
        QTest::addRow("%s, tall", name) << view << tall;
        QTest::addRow("%s, flat", name) << view << flat;
        QTest::addRow("%s, small and far away", name) << view << far;
    }
}

void PreviewCameraTest::fit_shows_the_whole_job()
{
    QFETCH(View, view);
    QFETCH(Bounds, extents);
    const Camera camera = fitted(view, extents, viewport);
    // Start values far beyond any screen position, so the first corner replaces all four.
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    // The three bits of c pick the lower or upper end of X, Y and Z, which gives all eight
    // corners: c = 5 is the upper X, lower Y and upper Z.
    for (int c = 0; c < 8; ++c) {
        const QPointF p = camera.to_screen({c & 1 ? extents.max.x : extents.min.x, c & 2 ? extents.max.y : extents.min.y,
                                            c & 4 ? extents.max.z : extents.min.z});
        left = std::min(left, p.x()), right = std::max(right, p.x());
        top = std::min(top, p.y()), bottom = std::max(bottom, p.y());
    }
    // If the outermost corners are inside the viewport, so is the rest of the box.
    QVERIFY2(left >= 0 && top >= 0 && right <= viewport.width() && bottom <= viewport.height(),
             qPrintable(QStringLiteral("job at x %1..%2, y %3..%4").arg(left).arg(right).arg(top).arg(bottom)));
    // Not lost in the middle: it fills most of the width or of the height.
    QVERIFY(right - left > 0.6 * viewport.width() || bottom - top > 0.6 * viewport.height());
}

// Supplies main() with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(PreviewCameraTest)
#include "tst_preview_camera.moc"
