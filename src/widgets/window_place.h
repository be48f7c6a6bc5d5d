// Windows that fit the screen they open on, and that open where the user left
// them: the place is kept in Ketrun.ini's Window section (see
// settings/window_place_setting.h), in logical pixels.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <string_view>

class QScreen;
class QWidget;

namespace ketrun {

// `frame` moved, and shrunk where it must, into the free area (one of
// `areas`, each a screen's less its task bars) that holds most of it; a frame
// on none of them (left on a monitor that is gone) comes back in the middle
// of `fallback`.
QRect placed_on_screens(QRect frame, const QList<QRect>& areas, const QRect& fallback);

// The window frame's width on each side: the window's own once it is shown,
// else that of the window it belongs to or of another window shown, else a
// usual title bar and border.
QMargins frame_margins(const QWidget& window);

// The screen `window` opens on: its own once shown, else its parent window's,
// else the primary screen.
QScreen* screen_of(const QWidget& window);

// The most `window`'s inside may take: the free area of its screen less the frame.
QSize room_on_screen(const QWidget& window);

// Sizes `window` to `preferred` (its inside), or to the free area of its
// screen less the frame where that is smaller.
void fit_to_screen(QWidget& window, QSize preferred);

// Sizes a window whose texts wrap: `width` wide (its text on one line), or
// the screen's free width less the frame where that is less, and as tall as
// its content then needs, at least `least_height`.
void fit_width_to_screen(QWidget& window, int width, int least_height = 0);

// Puts `window` at the place stored under `key`, brought onto the screens
// there are now; without one, fits `preferred` to the screen and centres the
// window over the one it belongs to, within that screen.
void restore_place(QWidget& window, std::string_view key, QSize preferred);

// Stores where `window` is now under `key` (its size and place before it was
// maximized, and that it was).
void store_place(const QWidget& window, std::string_view key);

}  // namespace ketrun
