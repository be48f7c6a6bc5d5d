/*
 * Turns millimetres, seconds and source positions into the strings the preview shows. Lengths come
 * in as mm whatever the job's units, and in_units converts them only as they are written. Sizes,
 * depths and pointer positions share size_decimals, so the same value reads alike in each, while
 * path lengths are written more coarsely.
 */
#include "app/preview/figures.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ketrun::preview {
namespace {

constexpr double mm_per_inch = 25.4;
// Compared before rounding: 9999.96 mm still reads "10000.0 mm", and 10000 mm reads "10.00 m".
constexpr double metres_from = 10000;  // mm

double in_units(double mm, gcode::Units units) { return units == gcode::Units::inch ? mm / mm_per_inch : mm; }
QString unit_name(gcode::Units units) { return units == gcode::Units::inch ? QStringLiteral("in") : QStringLiteral("mm"); }
// One more decimal for inches keeps the steps comparable: 0.0001 in is 0.00254 mm.
int size_decimals(gcode::Units units) { return units == gcode::Units::inch ? 4 : 3; }

// "CLEAN", "V-CLEAN and CLEAN", "V-CLEAN, CLEAN and END"
QString listed(const QStringList& names)
{
    // A single name must not get an " and " in front of it, and last() below needs a list that
    // isn't empty.
    if (names.size() < 2)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

}  // namespace

QString slot_text(gcode::Slot slot)
{
    const std::string_view name = gcode::slot_name(slot);
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString size_text(double mm, gcode::Units units)
{
    return QString::number(in_units(mm, units), 'f', size_decimals(units)) + u' ' + unit_name(units);
}

QString length_text(double mm, gcode::Units units)
{
    if (units == gcode::Units::mm && std::abs(mm) >= metres_from)
        return QString::number(mm / 1000, 'f', 2) + QStringLiteral(" m");
    return QString::number(in_units(mm, units), 'f', units == gcode::Units::inch ? 2 : 1) + u' ' + unit_name(units);
}

QString duration_text(double seconds)
{
    // Rounding the whole time before splitting it lets the carry through: 59.6 s becomes 60 and
    // reads "0:01:00", not "0:00:60". Negative times count as 0.
    const auto total = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QChar(u'0'))
        .arg(total % 60, 2, 10, QChar(u'0'));
}

QString pointer_text(const Camera& camera, QPointF screen, gcode::Units units)
{
    const gcode::Point p = camera.job_point_at(screen);
    const auto number = [units](double mm) { return QString::number(in_units(mm, units), 'f', size_decimals(units)); };
    QString text;
    switch (camera.view) {
    case View::front: text = QStringLiteral("X %1  Z %2").arg(number(p.x), number(p.z)); break;
    case View::side: text = QStringLiteral("Y %1  Z %2").arg(number(p.y), number(p.z)); break;
    case View::top:
    case View::carved:
    case View::iso: text = QStringLiteral("X %1  Y %2").arg(number(p.x), number(p.y)); break;
    }
    text += u' ' + unit_name(units);
    return camera.view == View::iso ? text + QStringLiteral(" (at Z 0)") : text;
}

QString depth_text(double mm, gcode::Units units)
{
    return QStringLiteral("depth ") + size_text(mm, units);
}

QString time_text(double seconds, double total)
{
    return QStringLiteral("at %1 of %2").arg(duration_text(seconds), duration_text(total));
}

QString stop_text(const std::vector<gcode::Slot>& piece_slots, gcode::Source end)
{
    QStringList never_run;
    // Pieces are in running order, so those after the end are the ones left out; a tool change
    // among them isn't worth naming.
    for (std::size_t i = end.piece + 1; i < piece_slots.size(); ++i)
        if (piece_slots[i] != gcode::Slot::toolchange)
            never_run << slot_text(piece_slots[i]);
    const QString where = end.piece < piece_slots.size() ? slot_text(piece_slots[end.piece]) : QStringLiteral("?");
    QString text = QStringLiteral("The machine stops here: %1 line %2 ends the program (M2/M30)").arg(where).arg(end.line);
    if (!never_run.isEmpty())
        text += QStringLiteral(", so %1 never %2").arg(listed(never_run), never_run.size() == 1 ? "runs" : "run");
    return text + u'.';
}

}  // namespace ketrun::preview
