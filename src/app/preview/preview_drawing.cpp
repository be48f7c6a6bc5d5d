/*
 * Draws the whole job at once in the caller's thread, with the paths rastered into an image of
 * their own first.
 */
#include "app/preview/preview_drawing.h"

#include "app/preview/marks_drawing.h"
#include "app/preview/palette.h"
#include "app/preview/path_drawing.h"

#include <QImage>
#include <QPainter>

namespace ketrun::preview {

void draw_preview(QPainter& painter, const Scene& scene, const Camera& camera, const Switches& switches)
{
    const QSize size = camera.viewport.toSize();
    painter.fillRect(QRect(QPoint(0, 0), size), background_colour);
    draw_bounds_box(painter, scene, camera);
    QImage paths(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; clear ones let the box show between the paths.
    paths.fill(Qt::transparent);
    draw_paths(paths, scene, camera, switches);
    painter.drawImage(QPoint(0, 0), paths);
    draw_marks(painter, scene, camera);
}

}  // namespace ketrun::preview
