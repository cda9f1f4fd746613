/*
 * Draws each toolbar glyph as vector strokes into a transparent square image and wraps the result
 * in an icon. The entry function sets up the painter once, with scale, pen and no fill, and the
 * glyph code relies on that setup, giving only coordinates.
 */
#include "app/appicons.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace {

// Pixels of the image; glyphs are drawn on a grid of half that many units.
constexpr int kImageSize = 192;
constexpr qreal kScale = 2.0;
// The width is in grid units, so the painter's scale turns it into 13 pixels.
constexpr qreal kStrokeWidth = 6.5;

void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2)
{
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// Coordinates run from 0 to 96 on both axes, with y growing downwards. Strokes reach about 3 units
// beyond their path, so shapes need that margin to avoid being cut off at the edge.
void drawGlyph(QPainter& p, AppIcon icon)
{
    switch (icon) {
    case AppIcon::NewSale: {
        // One open stroke: the handle, down to the basket's floor, then up its right side and back
        // along the rim. The wheels follow as circles.
        QPainterPath cart(QPointF(8, 16));
        for (const QPointF& pt : {QPointF(22, 16), QPointF(32, 62), QPointF(76, 62), QPointF(84, 28), QPointF(26, 28)})
            cart.lineTo(pt);
        p.drawPath(cart);
        p.drawEllipse(QRectF(32, 70, 12, 12));
        p.drawEllipse(QRectF(64, 70, 12, 12));
        break;
    }
    case AppIcon::SalesHistory:
        p.drawEllipse(QRectF(14, 14, 68, 68));
        line(p, 48, 26, 48, 48);
        line(p, 48, 48, 64, 58);
        break;
    case AppIcon::Inventory:
        p.drawRoundedRect(QRectF(14, 28, 68, 52), 4, 4);
        line(p, 14, 44, 82, 44);
        line(p, 48, 28, 48, 44);
        line(p, 14, 28, 26, 14);
        line(p, 82, 28, 70, 14);
        line(p, 26, 14, 70, 14);
        break;
    case AppIcon::LowStock: {
        QPainterPath triangle(QPointF(48, 12));
        triangle.lineTo(88, 80);
        triangle.lineTo(8, 80);
        triangle.closeSubpath();
        p.drawPath(triangle);
        line(p, 48, 38, 48, 58);
        // With a round cap, a point is drawn as a dot as wide as the pen, which makes the foot of
        // the exclamation mark.
        p.drawPoint(QPointF(48, 69));
        break;
    }
    case AppIcon::Reports:
        line(p, 10, 84, 86, 84);
        p.drawRect(QRectF(20, 50, 12, 34));
        p.drawRect(QRectF(42, 30, 12, 54));
        p.drawRect(QRectF(64, 14, 12, 70));
        break;
    case AppIcon::Customers: {
        p.drawEllipse(QRectF(33, 15, 30, 30));
        QPainterPath shoulders(QPointF(18, 84));
        shoulders.cubicTo(QPointF(18, 54), QPointF(78, 54), QPointF(78, 84));
        p.drawPath(shoulders);
        break;
    }
    case AppIcon::Refund: {
        const QRectF circle(14, 14, 68, 68);
        QPainterPath arrow;
        // Moving to the arc's start first keeps arcTo() from drawing a line from the origin.
        // Angles run counter-clockwise from three o'clock, so the arc goes from 60 to 330 degrees
        // and leaves a gap on the right.
        arrow.arcMoveTo(circle, 60);
        arrow.arcTo(circle, 60, 270);
        p.drawPath(arrow);
        line(p, 48, 14, 62, 6);
        line(p, 48, 14, 62, 26);
        break;
    }
    case AppIcon::Preferences:
        line(p, 12, 26, 84, 26);
        p.drawEllipse(QRectF(26, 18, 16, 16));
        line(p, 12, 48, 84, 48);
        p.drawEllipse(QRectF(54, 40, 16, 16));
        line(p, 12, 70, 84, 70);
        p.drawEllipse(QRectF(32, 62, 16, 16));
        break;
    case AppIcon::Sync:
        line(p, 12, 34, 84, 34);
        line(p, 84, 34, 70, 20);
        line(p, 84, 34, 70, 48);
        line(p, 84, 64, 12, 64);
        line(p, 12, 64, 26, 50);
        line(p, 12, 64, 26, 78);
        break;
    case AppIcon::Backup: {
        p.drawEllipse(QRectF(20, 12, 56, 22));
        line(p, 20, 23, 20, 72);
        line(p, 76, 23, 76, 72);
        QPainterPath bottom(QPointF(20, 72));
        // Sweeping 180 degrees from 180 follows the lower half of the ellipse from left to right.
        // The path starts at the ellipse's left end (61 + 11 = 72), so no joining line appears;
        // the middle band does the same at 47.
        bottom.arcTo(QRectF(20, 61, 56, 22), 180, 180);
        p.drawPath(bottom);
        QPainterPath middle(QPointF(20, 47));
        middle.arcTo(QRectF(20, 36, 56, 22), 180, 180);
        p.drawPath(middle);
        break;
    }
    case AppIcon::Help: {
        p.drawEllipse(QRectF(14, 14, 68, 68));
        QPainterPath hook(QPointF(36, 38));
        // Two curves joined at (62, 38) form the question mark's hook, ending at (48, 60) above
        // its dot.
        hook.cubicTo(QPointF(36, 22), QPointF(62, 22), QPointF(62, 38));
        hook.cubicTo(QPointF(62, 48), QPointF(48, 50), QPointF(48, 60));
        p.drawPath(hook);
        p.drawPoint(QPointF(48, 72));
        break;
    }
    default:
        break; // no glyph: a transparent icon
    }
}

} // namespace

// Needs a running QGuiApplication, for the palette as well as for the pixmap.
QIcon appIcon(AppIcon icon)
{
    const QPalette palette = QGuiApplication::palette();
    const QColor stroke = palette.color(palette.currentColorGroup(), QPalette::ButtonText);

    QImage image(kImageSize, kImageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the background would show
    // whatever was in memory.
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(kScale, kScale);
    painter.setPen(QPen(stroke, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without a brush, closed shapes such as the circles and bars stay outlines.
    painter.setBrush(Qt::NoBrush);
    drawGlyph(painter, icon);
    // Painting ends before the image is read into the pixmap.
    painter.end();

    return QIcon(QPixmap::fromImage(image));
}
