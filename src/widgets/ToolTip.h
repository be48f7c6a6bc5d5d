// A hover tooltip for any control: a small borderless window next to the
// control while the pointer rests on it in the active window, hidden when the
// pointer leaves, when the control's window stops being the active one, or
// after `time` milliseconds. Knows nothing of the rest of the program.
// A ToolTip is a child of its control and dies with it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

// A font as (family, size in points, style), e.g. ("arial", "8", "normal").
// Defined outside ToolTip because a nested struct's member defaults can't be
// used in the enclosing class's default arguments; use it as ToolTip::Font.
struct ToolTipFont {
    QString family = QStringLiteral("arial");
    QString size = QStringLiteral("8");
    QString style = QStringLiteral("normal");
    bool operator==(const ToolTipFont&) const = default;
};

class ToolTip : public QObject {
    Q_OBJECT

public:
    using Font = ToolTipFont;
    // For config(): each option that is set replaces the current one.
    struct Options {
        std::optional<QString> text;
        std::optional<int> time;
        std::optional<Font> font;
        std::optional<QString> fg;
        std::optional<QString> bg;
    };

    explicit ToolTip(QWidget* widget, QString text = {}, int time = 2000, Font font = {},
                     QString fg = QStringLiteral("black"), QString bg = QStringLiteral("lightyellow"));

    void config(const Options& options);
    static QString version_info();

    // Shows a new tooltip window beside the control (the pointer entered it).
    // A colour or font Qt can't use prints a short trace on standard output
    // and leaves nothing on screen.
    void Show();
    // Destroys the current tooltip window, if there still is one.
    void Hide();

    QWidget* widget() const { return widget_; }
    const QString& text() const { return text_; }
    int time() const { return time_; }
    const Font& font() const { return font_; }
    const QString& fg() const { return fg_; }
    const QString& bg() const { return bg_; }
    QWidget* current_window() const { return current_window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Throws std::invalid_argument when a colour or the font can't be used.
    void add_label(QWidget* window) const;

    QWidget* widget_;
    QString text_;
    int time_;
    Font font_;
    QString fg_;
    QString bg_;
    QPointer<QWidget> current_window_;
};

// Where a tooltip of size `tooltip` goes for a control at `control` (screen
// coordinates) on a screen of size `screen`: below the control and 5 pixels to
// its right when there is room (a 50-pixel margin at the bottom), above it or
// to its left otherwise.
QPoint tooltip_position(const QRect& control, const QSize& tooltip, const QSize& screen);
