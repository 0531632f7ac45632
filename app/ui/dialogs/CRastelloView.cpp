#include "app/ui/dialogs/CRastelloView.h"

#include "app/ui/QtStrings.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/runtime/PvError.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

/// The window device.
constexpr const char16_t* kPreviewDeviceModule = u"WinGDI.pvd";

/// Each turn of the wheel, however far, is one step.
constexpr double kWheelZoomIn = 10.0 / 9.0;
constexpr double kWheelZoomOut = 0.9;

/// The device's raster runs bottom line first, blue first, lines padded to four bytes.
QImage toQImage(const PvGiRasterImage& raster)
{
    const int width = static_cast<int>(raster.widthInPixels());
    const int height = static_cast<int>(raster.heightInPixels());
    if (raster.pixelLayout() != PvGiPixelLayout::bgr())
        throw PvError(PvResult::InvalidInput, u"The preview takes pictures of 24 bits only");
    std::vector<std::uint8_t> lines(raster.scanLineBytes() * height);
    raster.copyScanLines(lines, 0, height);

    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = lines.data() + raster.scanLineBytes() * (height - 1 - y);
        std::uint8_t* to = image.scanLine(y);
        for (int x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return image;
}

} // namespace

CRastelloView::CRastelloView(PvDbDatabase& drawing, RgbColor background) : m_drawing(drawing), m_background(background)
{
    setMinimumSize(200, 150);
    setMouseTracking(false);
}

CRastelloView::~CRastelloView() = default;

PixelSize CRastelloView::windowSize() const
{
    return {std::max(width(), 1), std::max(height(), 1)};
}

void CRastelloView::createPreviewDevice()
{
    m_picture.reset();
    m_image = {};
    m_failure.clear();
    ConversionOptions options;
    options.background = m_background;
    options.drawsThroughCache = true;
    // The cache keeps what it recorded for as long as the preview shows the drawing: references to one block share
    // one recording of it, and a grid of them one cell, where a plain reference would keep its block's graphics as
    // often as it is placed.
    options.sharesBlocks = true;
    options.deviceModule = kPreviewDeviceModule;
    try {
        m_picture = std::make_unique<LayoutPicture>(m_drawing, options, PictureUse::Screen);
        m_picture->resize(windowSize());
    } catch (const PvError& error) {
        m_picture.reset();
        m_failure = toQString(error.description());
        QMessageBox::critical(this, "Error", "Graphics initialization error");
    }
    takePicture();
}

void CRastelloView::takePicture()
{
    if (m_picture) {
        try {
            m_image = toQImage(*m_picture->take());
        } catch (const PvError& error) {
            m_image = {};
            m_failure = toQString(error.description());
        }
    }
    update();
}

void CRastelloView::redraw()
{
    takePicture();
}

void CRastelloView::zoom(double factor)
{
    if (!m_picture)
        return;
    m_picture->zoom(factor);
    takePicture();
}

void CRastelloView::zoomExtents()
{
    if (!m_picture)
        return;
    m_picture->zoomExtents(windowSize());
    takePicture();
}

void CRastelloView::pan(QPoint by)
{
    if (!m_picture)
        return;
    m_picture->pan(by.x(), by.y());
    takePicture();
}

/// The middle of the rectangle moves to the middle of the window, whole pixels apart, and the rectangle grows until it
/// fills the window across or down.
void CRastelloView::zoomWindow(QPoint first, QPoint second)
{
    if (!m_picture || first.x() == second.x() || first.y() == second.y())
        return;
    // By value: the two-argument minmax would keep references to the temporaries.
    const auto [left, right] = std::minmax({first.x(), second.x()});
    const auto [top, bottom] = std::minmax({first.y(), second.y()});
    m_picture->pan(width() / 2 - (left + right) / 2, height() / 2 - (top + bottom) / 2);
    m_picture->zoom(std::min(double(height()) / (bottom - top), double(width()) / (right - left)));
    takePicture();
}

/// The point under the cursor moves to the middle of the window, the view zooms there, and the point goes back.
void CRastelloView::zoomAt(QPoint point, bool in)
{
    if (!m_picture)
        return;
    // The middle pixel, a half rounded up.
    const QPoint middle((width() + 1) / 2, (height() + 1) / 2);
    m_picture->pan(middle.x() - point.x(), middle.y() - point.y());
    m_picture->zoom(in ? kWheelZoomIn : kWheelZoomOut);
    m_picture->pan(point.x() - middle.x(), point.y() - middle.y());
    takePicture();
}

std::size_t CRastelloView::recordingCount() const
{
    const PvGsBaseModel* cache = m_picture ? m_picture->cache() : nullptr;
    return cache ? cache->recordingCount() : 0;
}

void CRastelloView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(m_background.red, m_background.green, m_background.blue));
    if (!m_image.isNull())
        painter.drawImage(0, 0, m_image);
    else if (!m_failure.isEmpty())
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_failure);
    if (m_isDragging && m_mouseMode == MouseMode::ZoomWindow) {
        painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        painter.drawRect(QRect(m_startPoint, m_lastPoint).normalized());
    }
}

void CRastelloView::resizeEvent(QResizeEvent*)
{
    if (!m_picture)
        return;
    m_picture->resize(windowSize());
    takePicture();
}

void CRastelloView::setMouseMode(MouseMode mode)
{
    m_mouseMode = mode;
    showToolCursor();
}

/// The pan tool shows a hand, closed while it drags; the zoom window a cross.
void CRastelloView::showToolCursor()
{
    switch (m_mouseMode) {
    case MouseMode::Pan: setCursor(m_isDragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor); break;
    case MouseMode::ZoomWindow: setCursor(Qt::CrossCursor); break;
    case MouseMode::None: unsetCursor(); break;
    }
}

void CRastelloView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_isDragging = true;
    m_startPoint = m_lastPoint = event->position().toPoint();
    showToolCursor();
    update();
}

void CRastelloView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_isDragging)
        return;
    const QPoint point = event->position().toPoint();
    if (m_mouseMode == MouseMode::Pan) {
        pan(point - m_startPoint);
        m_startPoint = point;
    }
    m_lastPoint = point;
    update();
}

void CRastelloView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_isDragging = false;
        setMouseMode(MouseMode::None);
        update();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_isDragging)
        return;
    m_isDragging = false;
    showToolCursor();
    if (m_mouseMode == MouseMode::ZoomWindow)
        zoomWindow(m_startPoint, event->position().toPoint());
    update();
}

/// A turn across, which gives no delta up or down, zooms nothing.
void CRastelloView::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0)
        zoomAt(event->position().toPoint(), delta > 0);
}
