/*
 * Paints the globe into a 16 by 16 image in layers: a radial-gradient sea, land masses clipped to
 * the sphere, translucent grid lines, then a dark outline. globeIcon adds that image as the Normal
 * pixmap and a lighter, half-transparent grey copy as the Disabled one.
 */
#include "ui/GlobeIcon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QImage drawGlobe()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the corners outside the sphere are cleared first.
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sphere(1.5, 1.5, 13, 13);

    QRadialGradient sea(QPointF(6, 5), 10);
    sea.setColorAt(0, QColor(120, 180, 255));
    sea.setColorAt(1, QColor(20, 80, 180));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sea);
    painter.drawEllipse(sphere);

    // Two land masses, clipped to the sphere.
    QPainterPath clip;
    clip.addEllipse(sphere);
    // Clipping keeps the land ellipses from spilling over the sphere's edge.
    painter.setClipPath(clip);
    painter.setBrush(QColor(60, 160, 60));
    painter.drawEllipse(QRectF(3, 3, 5, 6));
    painter.drawEllipse(QRectF(8.5, 8, 5, 4));
    // The grid lines and outline are not clipped; the sphere's rectangle bounds them.
    painter.setClipping(false);

    // Meridians and parallels.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(230, 240, 255, 170), 0.8));
    painter.drawEllipse(QRectF(5, 1.5, 6, 13));
    painter.drawLine(QPointF(8, 1.5), QPointF(8, 14.5));
    painter.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    painter.drawLine(QPointF(2.8, 5), QPointF(13.2, 5));
    painter.drawLine(QPointF(2.8, 11), QPointF(13.2, 11));

    painter.setPen(QPen(QColor(10, 40, 100), 1));
    // The outline is drawn last so it covers the edges of the land and the grid lines.
    painter.drawEllipse(sphere);
    return image;
}

QImage greyed(const QImage &image)
{
    // The non-premultiplied format lets qGray and qRgba work on straight colour values.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            // Grey values from 0 to 255 map to 128 to 255, so 100 becomes 178. The alpha is
            // halved, so opaque pixels end at 127.
            const int lighter = 128 + qGray(pixel) / 2;
            line[x] = qRgba(lighter, lighter, lighter, qAlpha(pixel) / 2);
        }
    }
    return result;
}

} // namespace

QIcon globeIcon()
{
    const QImage globe = drawGlobe();
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(globe), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(greyed(globe)), QIcon::Disabled);
    return icon;
}
