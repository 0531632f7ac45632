#include "app/ui/Artwork.h"

#include <QPainter>

namespace {

constexpr QRgb kPaper = 0x16345c;
constexpr QRgb kGrid = 0x24497a;
constexpr QRgb kPixels = 0xffb347;
constexpr int kTopBannerHeight = 56;
constexpr int kSideBannerWidth = 150;
constexpr int kGridStep = 14;

/// A weather vane whose head is a drawn line and whose tail has turned into pixels. plotvane.svg is the same.
void drawEmblem(QPainter& painter, const QRectF& square)
{
    constexpr double kSide = 64;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(square.width() / kSide, square.height() / kSide);
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLines(QList<QLineF>{{22, 27, 42, 27}, {32, 12, 32, 54}, {22, 54, 42, 54}});
    painter.drawPolygon(QList<QPointF>{{42, 19}, {56, 27}, {42, 35}});
    for (const QPointF corner : {QPointF(7, 12), {7, 18}, {13, 18}, {13, 24}, {19, 24}, {13, 30}, {7, 30}, {7, 36}})
        painter.fillRect(QRectF(corner, QSizeF(6, 6)), kPixels);
    painter.restore();
}

void drawGrid(QPainter& painter, const QRect& area)
{
    painter.fillRect(area, kPaper);
    painter.setPen(kGrid);
    for (int x = kGridStep / 2; x < area.width(); x += kGridStep)
        painter.drawLine(x, 0, x, area.height());
    for (int y = kGridStep / 2; y < area.height(); y += kGridStep)
        painter.drawLine(0, y, area.width(), y);
}

} // namespace

QIcon applicationIcon()
{
    constexpr int kSide = 256;
    constexpr int kCornerRadius = 48;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(kPaper));
    painter.drawRoundedRect(pixmap.rect(), kCornerRadius, kCornerRadius);
    drawEmblem(painter, pixmap.rect());
    painter.end();
    return pixmap;
}

Banner::Banner(Qt::Orientation orientation, QString title) : m_orientation(orientation), m_title(std::move(title))
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(kTopBannerHeight);
    else
        setFixedWidth(kSideBannerWidth);
}

void Banner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawGrid(painter, rect());
    if (m_orientation == Qt::Vertical)
        return drawEmblem(painter, QRectF(0, (height() - width()) / 2., width(), width()));

    drawEmblem(painter, QRectF(width() - height() - kGridStep, 0, height(), height()));
    QFont heading = font();
    heading.setPixelSize(height() / 3);
    painter.setFont(heading);
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(kGridStep, 0, 0, 0), Qt::AlignVCenter, m_title);
}
