// A figure of the summary whose sentence wraps.
#pragma once

#include <QLabel>
#include <QResizeEvent>

namespace ketrun::preview {

// A figure whose sentence wraps takes exactly the height its lines need at
// the width it is given: the form layout alone lays a wrapped row out at the
// height of its narrowest form and takes the room from the rows below it.
// So the layout sees no height-for-width: its size hint is the height at the
// width it has, asked again whenever the width changes. With room it asks for
// the width of its lines unwrapped, so that a wide column shows each on one
// line; a narrow one wraps it between words.
class WrappedFigure : public QLabel {
public:
    WrappedFigure()
    {
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // without height-for-width
    }

    void set_text(const QString& text)
    {
        setText(text);
        updateGeometry();
    }

    QSize sizeHint() const override { return {unwrapped_width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {QLabel::minimumSizeHint().width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        if (event->oldSize().width() != width())
            updateGeometry();
    }

private:
    // The narrowest width that takes no more lines than an unlimited one,
    // found by the label's own measure (a selectable label's text has
    // margins of its own, which the font's metrics leave out).
    int unwrapped_width() const
    {
        constexpr int unlimited = 100000;
        const int fewest = heightForWidth(unlimited);
        const QMargins frame = contentsMargins();
        int narrow = fontMetrics().size(0, text()).width() + 2 * margin() + frame.left() + frame.right() - 1;
        int wide = narrow + 64;
        if (heightForWidth(wide) > fewest)
            wide = unlimited;
        while (wide - narrow > 1) {  // heightForWidth(narrow) > fewest >= heightForWidth(wide)
            const int middle = narrow + (wide - narrow) / 2;
            (heightForWidth(middle) > fewest ? narrow : wide) = middle;
        }
        return wide;
    }
};

}  // namespace ketrun::preview
