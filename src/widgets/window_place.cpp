/*
 * Works with two rectangles: a window's inside, which its content fills, and the frame around it,
 * with frame_margins() giving the difference. Sizes alone are limited by room_on_screen(), which
 * measures the inside; places go through placed_on_screens(), which measures the frame. For a
 * window not yet shown, the margins and the screen come from its parent window or a general
 * default.
 */
#include "widgets/window_place.h"

#include "settings/window_place_setting.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ketrun {
namespace {

// Used before any window of the program is shown: a title bar and a thin border.
constexpr QMargins usual_frame(8, 31, 8, 8);

// The product is taken in 64 bits so that two large sides can't overflow an int. Rectangles that
// don't meet intersect to an empty one, which counts as 0.
qint64 area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : qint64{rect.width()} * rect.height();
}

QList<QRect> free_areas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

QRect free_area(const QWidget& window)
{
    const QScreen* screen = screen_of(window);
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

QRect placed_on_screens(QRect frame, const QList<QRect>& areas, const QRect& fallback)
{
    QRect target;
    qint64 most = 0;
    for (const QRect& candidate : areas) {
        // Strictly more, so an area that shares nothing is never chosen and the first of two
        // equals wins. A frame from x 1500 to 2299 over screens that meet at 1920 has 420 columns
        // on the left one and 380 on the right, so it goes left.
        if (const qint64 shared = area(candidate.intersected(frame)); shared > most) {
            most = shared;
            target = candidate;
        }
    }
    if (target.isEmpty()) {
        target = fallback;
        frame.moveCenter(fallback.center());
    }
    // Shrinking comes first because std::clamp needs a lower limit no greater than its upper one.
    // QRect::right() is the last column inside, hence the + 1 below: on an area from 0 to 1919, a
    // frame 800 wide starts at 1120 at most.
    frame.setSize(frame.size().boundedTo(target.size()));
    frame.moveLeft(std::clamp(frame.left(), target.left(), target.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), target.top(), target.bottom() + 1 - frame.height()));
    return frame;
}

QMargins frame_margins(const QWidget& window)
{
    QWidgetList candidates;
    for (QWidget* shown = const_cast<QWidget*>(&window); shown;
         shown = shown->parentWidget() ? shown->parentWidget()->window() : nullptr)
        candidates << shown;
    candidates << QApplication::topLevelWidgets();
    for (const QWidget* shown : candidates) {
        if (!shown->isVisible() || !shown->isWindow())
            continue;
        const QRect frame = shown->frameGeometry();
        const QRect inside = shown->geometry();
        return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                frame.bottom() - inside.bottom()};
    }
    return usual_frame;
}

QScreen* screen_of(const QWidget& window)
{
    if (window.isVisible())
        return window.screen();
    if (const QWidget* parent = window.parentWidget())
        return parent->window()->screen();
    return QGuiApplication::primaryScreen();
}

QSize room_on_screen(const QWidget& window)
{
    const QRect free = free_area(window);
    // With no screen to ask, the limit is Qt's largest widget size, so nothing gets cut.
    return free.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : free.marginsRemoved(frame_margins(window)).size();
}

void fit_to_screen(QWidget& window, QSize preferred)
{
    window.resize(preferred.boundedTo(room_on_screen(window)).expandedTo(window.minimumSize()));
}

void fit_width_to_screen(QWidget& window, int width, int least_height)
{
    const QSize room = room_on_screen(window);
    width = std::min(width, room.width());
    const QLayout* layout = window.layout();
    // Taken from the width as already limited, since wrapped text grows taller when it gets
    // narrower.
    const int height = layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : window.sizeHint().height();
    // The screen's room is applied last, so it wins over least_height.
    window.resize(width, std::min(std::max(height, least_height), room.height()));
}

void restore_place(QWidget& window, std::string_view key, QSize preferred)
{
    const QMargins margins = frame_margins(window);
    QRect frame;
    if (const std::optional<WindowPlace> place = read_window_place(key)) {
        frame = QRect(place->x, place->y, place->width, place->height).marginsAdded(margins);
        if (place->maximized)
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
    } else {
        const QWidget* owner = window.parentWidget() ? window.parentWidget()->window() : nullptr;
        // Nothing visible to centre over: only the size is set, and the position is left to the
        // system.
        if (!owner || !owner->isVisible())
            return fit_to_screen(window, preferred);
        frame = QRect(QPoint(), preferred).marginsAdded(margins);
        frame.moveCenter(owner->frameGeometry().center());
    }
    const QRect placed = placed_on_screens(frame, free_areas(), free_area(window));
    window.resize(placed.marginsRemoved(margins).size().expandedTo(window.minimumSize()));
    window.move(placed.topLeft());
}

void store_place(const QWidget& window, std::string_view key)
{
    const bool maximized = window.isMaximized();
    const QMargins margins = frame_margins(window);
    // While maximized, geometry() is the enlarged rectangle; normalGeometry() is the one to return
    // to.
    const QRect inside = maximized ? window.normalGeometry() : window.geometry();
    const QPoint corner = inside.topLeft() - QPoint(margins.left(), margins.top());
    store_window_place(key, {corner.x(), corner.y(), inside.width(), inside.height(), maximized});
}

}  // namespace ketrun
