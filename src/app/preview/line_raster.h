// One-pixel lines written straight into a 32-bit image: many times faster
// than QPainter's for the millions of short segments of a big job.
#pragma once

#include <QImage>
#include <QPointF>

namespace ketrun::preview {

class LineRaster {
public:
    // `image` is Format_RGB32 or Format_ARGB32_Premultiplied; colours are opaque.
    explicit LineRaster(QImage& image);

    void solid(QPointF from, QPointF to, QRgb colour);
    // A dash pattern that runs on along a path: `phase`, the place in the
    // pattern, is carried from one segment to the next; a path starts at 0.
    void dashed(QPointF from, QPointF to, QRgb colour, int& phase);

private:
    template <class Plot>
    void line(QPointF from, QPointF to, Plot&& plot);
    bool clip(QPointF& from, QPointF& to) const;

    QRgb* bits_;
    qsizetype stride_;  // pixels per image row
    int width_;
    int height_;
};

}  // namespace ketrun::preview
