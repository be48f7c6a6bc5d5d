// The figures the preview writes: sizes and lengths in the job's units, the
// estimated time, the pointer's place by view, and the warning about a
// program end that stops the machine early.
#include "app/preview/figures.h"

#include <QtTest>

using namespace ketrun::preview;
using ketrun::gcode::Slot;
using ketrun::gcode::Source;
using ketrun::gcode::Units;

// Each test has a partner ending in _data, which Qt Test calls first to fill a table; the test
// then runs once for each row. QFETCH finds a column by name and type, so both must match the
// addColumn call.
class PreviewFiguresTest : public QObject {
    Q_OBJECT

private slots:
    void sizes_and_lengths_in_the_jobs_units_data();
    void sizes_and_lengths_in_the_jobs_units();
    void time_as_hours_minutes_seconds_data();
    void time_as_hours_minutes_seconds();
    void pointer_by_the_views_axes_data();
    void pointer_by_the_views_axes();
    void program_end_names_the_pieces_that_never_run_data();
    void program_end_names_the_pieces_that_never_run();
};

// The amount goes in as mm whatever the job's units, and only the text is converted: 254000 mm /
// 25.4 is 10000 in. Sizes carry three decimals in mm and four in inches.
void PreviewFiguresTest::sizes_and_lengths_in_the_jobs_units_data()
{
    QTest::addColumn<double>("mm");
    QTest::addColumn<Units>("units");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("length");
    QTest::newRow("mm") << 192.341 << Units::mm << "192.341 mm" << "192.3 mm";
    QTest::newRow("inch") << 25.4 << Units::inch << "1.0000 in" << "1.00 in";
    // A long path in mm is told in metres, 4573210 / 1000 = 4573.21, while a size stays in mm; the
    // inch row below takes no such step to a larger unit.
    QTest::newRow("long, mm") << 4573210.0 << Units::mm << "4573210.000 mm" << "4573.21 m";
    QTest::newRow("long, inch") << 254000.0 << Units::inch << "10000.0000 in" << "10000.00 in";
    QTest::newRow("nothing") << 0.0 << Units::mm << "0.000 mm" << "0.0 mm";
}

void PreviewFiguresTest::sizes_and_lengths_in_the_jobs_units()
{
    QFETCH(double, mm);
    QFETCH(Units, units);
    QFETCH(QString, size);
    QFETCH(QString, length);
    QCOMPARE(size_text(mm, units), size);
    QCOMPARE(length_text(mm, units), length);
}

void PreviewFiguresTest::time_as_hours_minutes_seconds_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0.0 << "0:00:00";
    QTest::newRow("just under a minute") << 59.4 << "0:00:59";
    // Rounding must come before the split into minutes and seconds: 59.6 becomes 60 and carries to
    // 0:01:00, where splitting first could give 0:00:60.
    QTest::newRow("rounded up to a minute") << 59.6 << "0:01:00";
    QTest::newRow("an hour, a minute, a second") << 3661.0 << "1:01:01";
    // Hours run on past 24: 27 × 3600 = 97200, then 46 × 60 = 2760, then 40 s are left.
    QTest::newRow("more than a day") << 100000.0 << "27:46:40";
}

void PreviewFiguresTest::time_as_hours_minutes_seconds()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(duration_text(seconds), text);
}

void PreviewFiguresTest::pointer_by_the_views_axes_data()
{
    QTest::addColumn<View>("view");
    QTest::addColumn<Units>("units");
    QTest::addColumn<QString>("text");
    // The pointer 10 pixels right of and above the middle, at 10 px/mm: the
    // view's plane point (1, 1) mm.
    QTest::newRow("top") << View::top << Units::mm << "X 1.000  Y 1.000 mm";
    QTest::newRow("front") << View::front << Units::mm << "X 1.000  Z 1.000 mm";
    QTest::newRow("side") << View::side << Units::mm << "Y 1.000  Z 1.000 mm";
    // (1, 1) on the isometric plane is X (1/cos 30° - 1/sin 30°)/2, Y (1/cos 30° + 1/sin 30°)/2 at Z 0.
    QTest::newRow("isometric") << View::iso << Units::mm << "X -0.423  Y 1.577 mm (at Z 0)";
    QTest::newRow("top, inch") << View::top << Units::inch << "X 0.0394  Y 0.0394 in";
}

void PreviewFiguresTest::pointer_by_the_views_axes()
{
    QFETCH(View, view);
    QFETCH(Units, units);
    QFETCH(QString, text);
    // The middle of this 200 by 100 view is (100, 50). Screen y grows downwards, so the pointer's
    // 40 lies above it and must come out as +1 mm.
    const Camera camera{view, 10, {0, 0}, QSizeF(200, 100)};
    QCOMPARE(pointer_text(camera, QPointF(110, 40), units), text);
}

void PreviewFiguresTest::program_end_names_the_pieces_that_never_run_data()
{
    QTest::addColumn<std::vector<Slot>>("pieces");
    QTest::addColumn<Source>("end");
    QTest::addColumn<QString>("text");
    // Source's first number is an index into this list, so MAIN is 1 here, behind the start piece,
    // and 0 in the shorter list below. The tool change after the end is left out of the warning's
    // names.
    const std::vector<Slot> whole{Slot::start, Slot::main, Slot::vclean, Slot::toolchange, Slot::clean, Slot::end};
    QTest::newRow("MAIN's M2 in a whole job")
        << whole << Source{1, 167}
        << "The machine stops here: MAIN line 167 ends the program (M2/M30), so V-CLEAN, CLEAN and END never run.";
    const std::vector<Slot> three{Slot::main, Slot::vclean, Slot::toolchange, Slot::clean};
    QTest::newRow("MAIN's M2 before V-CLEAN and CLEAN")
        << three << Source{0, 167}
        << "The machine stops here: MAIN line 167 ends the program (M2/M30), so V-CLEAN and CLEAN never run.";
    // Only one piece is left to name, so the verb turns singular.
    QTest::newRow("V-CLEAN's M30 before the tool change")
        << three << Source{1, 12} << "The machine stops here: V-CLEAN line 12 ends the program (M2/M30), so CLEAN never runs.";
}

void PreviewFiguresTest::program_end_names_the_pieces_that_never_run()
{
    QFETCH(std::vector<Slot>, pieces);
    QFETCH(Source, end);
    QFETCH(QString, text);
    QCOMPARE(stop_text(pieces, end), text);
}

QTEST_MAIN(PreviewFiguresTest)
#include "tst_preview_figures.moc"
