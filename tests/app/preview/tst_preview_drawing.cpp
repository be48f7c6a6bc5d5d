// The drawing as a function of scene, camera and switches, looked at pixel by
// pixel: colours by piece and depth in each view, dashed and switchable
// rapids, legend switches, smooth arcs at any scale.
#include "preview_test_support.h"

#include "app/preview/palette.h"
#include "app/preview/preview_drawing.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <numbers>

using namespace ketrun::preview;
using namespace preview_test;

namespace {

constexpr QSize image_size(400, 400);

// Top and Front at 10 pixels a millimetre, the two squares in the middle.
Camera camera_for(View view)
{
    return {view, 10, view == View::top ? QPointF(15, 15) : QPointF(15, 1), QSizeF(image_size)};
}

QImage draw(const Scene& scene, const Camera& camera, const Switches& switches = {})
{
    QImage image(image_size, QImage::Format_RGB32);
    QPainter painter(&image);
    draw_preview(painter, scene, camera, switches);
    return image;
}

int count_colour(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) | 0xff000000u) == (colour | 0xff000000u);
    return count;
}

// G-code for a full circle of `radius` around the origin, cut at Z -1 as one
// arc or as `segments` straight lines.
std::string circle(double radius, int segments)
{
    std::string text = "G21 G90 G0 X" + std::to_string(radius) + " Y0\nG1 Z-1 F300\n";
    if (segments == 0)
        return text + "G3 X" + std::to_string(radius) + " Y0 I" + std::to_string(-radius) + " J0\n";
    for (int i = 1; i <= segments; ++i) {
        const double angle = 2 * std::numbers::pi * i / segments;
        text += "G1 X" + std::to_string(radius * std::cos(angle)) + " Y" + std::to_string(radius * std::sin(angle)) + "\n";
    }
    return text;
}

// Whether every point of the circle that falls in the image has the colour within a pixel.
bool circle_is_whole(const QImage& image, const Camera& camera, double radius, QRgb colour, QString& gap)
{
    for (int step = 0; step < 360 * 8; ++step) {
        const double angle = step / 8.0 * std::numbers::pi / 180;
        const QPointF at = camera.to_screen({radius * std::cos(angle), radius * std::sin(angle), -1});
        if (at.x() < 2 || at.y() < 2 || at.x() > image.width() - 3 || at.y() > image.height() - 3)
            continue;
        if (!colour_near(image, at, colour)) {
            gap = QStringLiteral("nothing drawn near %1° (%2, %3)").arg(step / 8.0).arg(at.x()).arg(at.y());
            return false;
        }
    }
    return true;
}

}  // namespace

class PreviewDrawingTest : public QObject {
    Q_OBJECT

private slots:
    void cuts_have_their_piece_colour_shaded_by_depth_data();
    void cuts_have_their_piece_colour_shaded_by_depth();
    void deeper_is_darker();
    void rapids_are_dashed_and_switchable();
    void paths_start_where_the_machine_is_data();
    void paths_start_where_the_machine_is();
    void legend_switches_hide_pieces_data();
    void legend_switches_hide_pieces();
    void paths_are_whole_at_every_scale_data();
    void paths_are_whole_at_every_scale();
};

void PreviewDrawingTest::cuts_have_their_piece_colour_shaded_by_depth_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<uint>("colour");
    QTest::addColumn<bool>("present");
    // MAIN cuts the shallowest (Z -1), CLEAN the deepest (Z -2).
    const uint main = cut_colour(Slot::main, 0);
    const uint clean = cut_colour(Slot::clean, 1);
    QTest::newRow("top: MAIN's top edge") << View::top << 5.0 << 10.0 << -1.0 << main << true;
    QTest::newRow("top: MAIN's left edge, on the bounds box") << View::top << 0.0 << 8.0 << -1.0 << main << true;
    QTest::newRow("top: CLEAN's bottom edge") << View::top << 25.0 << 20.0 << -2.0 << clean << true;
    QTest::newRow("top: CLEAN's right edge, on the bounds box") << View::top << 30.0 << 25.0 << -2.0 << clean << true;
    QTest::newRow("top: inside MAIN's square") << View::top << 3.0 << 7.0 << -1.0 << main << false;
    QTest::newRow("top: inside CLEAN's square") << View::top << 27.0 << 23.0 << -2.0 << clean << false;
    QTest::newRow("front: MAIN at Z -1") << View::front << 5.0 << 0.0 << -1.0 << main << true;
    QTest::newRow("front: CLEAN at Z -2") << View::front << 25.0 << 0.0 << -2.0 << clean << true;
    QTest::newRow("front: no MAIN at Z -2") << View::front << 5.0 << 0.0 << -2.0 << main << false;
    QTest::newRow("front: no CLEAN at Z -1") << View::front << 25.0 << 0.0 << -1.0 << clean << false;
    QTest::newRow("front: no MAIN beyond its X") << View::front << 15.0 << 0.0 << -1.0 << main << false;
}

void PreviewDrawingTest::cuts_have_their_piece_colour_shaded_by_depth()
{
    QFETCH(View, view);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(uint, colour);
    QFETCH(bool, present);
    const auto job = load(two_squares());
    const Camera camera = camera_for(view);
    const QImage image = draw(job->scene, camera);
    QCOMPARE(colour_near(image, camera.to_screen({x, y, z}), colour), present);
}

void PreviewDrawingTest::deeper_is_darker()
{
    const auto job = load(text_job({{Slot::vclean, "G21 G0 X0 Y0\nG1 Z-0.5 F300\nG1 X10\nG0 Z5\nG0 X0 Y5\n"
                                                   "G1 Z-1.25 F300\nG1 X10\nG0 Z5\nG0 X0 Y10\nG1 Z-2 F300\nG1 X10\n"}}));
    const Camera camera{View::top, 20, {5, 5}, QSizeF(image_size)};
    const QImage image = draw(job->scene, camera);
    const auto lightness = [&](double y) { return QColor(image.pixel(camera.to_screen({5, y, 0}).toPoint())).lightness(); };
    QVERIFY2(lightness(0) > lightness(5), "Z -0.5 is not lighter than Z -1.25");
    QVERIFY2(lightness(5) > lightness(10), "Z -1.25 is not lighter than Z -2");
    QVERIFY(lightness(0) < QColor(background_colour).lightness());
}

void PreviewDrawingTest::rapids_are_dashed_and_switchable()
{
    const auto job = load(two_squares());
    const Camera camera = camera_for(View::top);
    const QRgb rapid = rapid_colour.rgb();
    const QImage shown = draw(job->scene, camera);
    int drawn = 0, gaps = 0;
    // Along the rapid from MAIN's square to CLEAN's, clear of both.
    for (double t = 11; t <= 19; t += 0.05) {
        const QRgb pixel = shown.pixel(camera.to_screen({t, t, 5}).toPoint());
        drawn += pixel == rapid;
        gaps += pixel == background_colour.rgb();
    }
    QVERIFY2(drawn > 0 && gaps > 0, qPrintable(QStringLiteral("%1 dashes, %2 gaps").arg(drawn).arg(gaps)));

    Switches no_rapids;
    no_rapids.rapids = false;
    QCOMPARE(count_colour(draw(job->scene, camera, no_rapids), rapid), 0);
}

void PreviewDrawingTest::paths_start_where_the_machine_is_data()
{
    QTest::addColumn<QByteArray>("gcode");
    QTest::addColumn<QPointF>("empty");
    QTest::addColumn<QPointF>("cut");
    // G28 goes to a kept position: the move after it starts a new path, not
    // joined to X10 Y0 nor to the kept X0 Y0.
    QTest::newRow("after G28") << QByteArray("G21 G90 G0 X0 Y0\nG1 Z-1 F300\nG1 X10\nG28\nG1 X20 Y10 Z-1\nG1 X30\n")
                               << QPointF(15, 5) << QPointF(25, 10);
    // G92 renames where the machine stands: Y0 is now called Y5.
    QTest::newRow("after G92") << QByteArray("G21 G90 G0 X10 Y0\nG1 Z-1 F300\nG92 Y5\nG1 Y10\n") << QPointF(10, 2.5)
                               << QPointF(10, 7.5);
}

void PreviewDrawingTest::paths_start_where_the_machine_is()
{
    QFETCH(QByteArray, gcode);
    QFETCH(QPointF, empty);
    QFETCH(QPointF, cut);
    const auto job = load(text_job({{Slot::main, gcode.toStdString()}}));
    const Camera camera{View::top, 10, {15, 5}, QSizeF(image_size)};
    Switches cuts_only;
    cuts_only.rapids = false;
    const QImage image = draw(job->scene, camera, cuts_only);
    const QRgb colour = cut_colour(Slot::main, 0.5);
    QVERIFY(!colour_near(image, camera.to_screen({empty.x(), empty.y(), -1}), colour, 2));
    QVERIFY(colour_near(image, camera.to_screen({cut.x(), cut.y(), -1}), colour));
}

void PreviewDrawingTest::legend_switches_hide_pieces_data()
{
    QTest::addColumn<Slot>("hidden");
    QTest::addColumn<Slot>("kept");
    QTest::newRow("MAIN off") << Slot::main << Slot::clean;
    QTest::newRow("CLEAN off") << Slot::clean << Slot::main;
}

void PreviewDrawingTest::legend_switches_hide_pieces()
{
    QFETCH(Slot, hidden);
    QFETCH(Slot, kept);
    const auto job = load(two_squares());
    const auto colour = [](Slot slot) { return cut_colour(slot, slot == Slot::main ? 0 : 1); };
    Switches switches;
    switches.show(hidden, false);
    const QImage image = draw(job->scene, camera_for(View::top), switches);
    QCOMPARE(count_colour(image, colour(hidden)), 0);
    QVERIFY(count_colour(image, colour(kept)) > 100);
}

void PreviewDrawingTest::paths_are_whole_at_every_scale_data()
{
    QTest::addColumn<int>("segments");
    QTest::addColumn<double>("scale");
    for (const double scale : {1.0, 10.0, 100.0, 1000.0, 10000.0})
        QTest::addRow("one arc at %g px/mm", scale) << 0 << scale;
    // Far shorter than a pixel each, so they are merged before drawing.
    for (const double scale : {1.0, 10.0, 100.0})
        QTest::addRow("20000 lines at %g px/mm", scale) << 20000 << scale;
    // So many that stretches of them are drawn side by side and laid over each other.
    QTest::newRow("600000 lines") << 600000 << 10.0;
}

void PreviewDrawingTest::paths_are_whole_at_every_scale()
{
    QFETCH(int, segments);
    QFETCH(double, scale);
    constexpr double radius = 10;
    const auto job = load(text_job({{Slot::main, circle(radius, segments)}}));
    // A big scale shows a nearly straight stretch of the circle, away from
    // the quarter turns where any division of it has a corner.
    const double angle = 37 * std::numbers::pi / 180;
    const QPointF centre = scale < 20 ? QPointF(0, 0) : QPointF(radius * std::cos(angle), radius * std::sin(angle));
    const Camera camera{View::top, scale, centre, QSizeF(image_size)};
    const QImage image = draw(job->scene, camera);
    QString gap;
    QVERIFY2(circle_is_whole(image, camera, radius, cut_colour(Slot::main, 0.5), gap), qPrintable(gap));
    QVERIFY2(!colour_near(image, camera.to_screen({0, 0, -1}), cut_colour(Slot::main, 0.5), 3), "a cut across the circle");
}

QTEST_MAIN(PreviewDrawingTest)
#include "tst_preview_drawing.moc"
