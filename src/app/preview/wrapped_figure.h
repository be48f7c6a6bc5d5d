// A figure of the summary whose sentence wraps.
#pragma once

#include <QLabel>
#include <QResizeEvent>

namespace ketrun::preview {

// A figure whose sentence wraps takes exactly the height its lines need at
// the width it is given: the form layout alone lays a wrapped row out at the
// height of its narrowest form and takes the room from the rows below it.
// With room it asks for the width of its lines unwrapped, so that a wide
// column shows each on one line; a narrow one wraps it between words.
class WrappedFigure : public QLabel {
public:
    WrappedFigure() { setWordWrap(true); }

    QSize sizeHint() const override
    {
        const QMargins frame = contentsMargins();
        const int width = fontMetrics().size(0, text()).width() + 2 * margin() + frame.left() + frame.right();
        return {width, heightForWidth(width)};
    }

    void set_text(const QString& text)
    {
        setText(text);
        fit_height();
        updateGeometry();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit_height();
    }

private:
    void fit_height()
    {
        const int height = heightForWidth(width());
        if (height > 0 && height != this->height())
            setFixedHeight(height);
    }
};

}  // namespace ketrun::preview
