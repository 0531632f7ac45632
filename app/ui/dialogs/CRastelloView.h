/// The preview of a drawing's current layout: it pans with the mouse, zooms with the wheel about the cursor, to a
/// window or to the extents, and draws from the node cache of a picture that it keeps.
#pragma once

#include "app/convert/LayoutRender.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <memory>

class CRastelloView : public QWidget
{
public:
    enum class MouseMode { None = 0, Pan = 1, ZoomWindow = 3 };

    /// The drawing must outlive the view.
    CRastelloView(PvDbDatabase& drawing, RgbColor background);
    ~CRastelloView() override;

    MouseMode mouseMode() const { return m_mouseMode; }
    /// A tool shows its cursor over the view.
    void setMouseMode(MouseMode mode);

    /// Shows the layout that is current now, as the drawing keeps its view. Without a device the tools do nothing.
    void createPreviewDevice();
    bool hasDevice() const { return m_picture != nullptr; }
    void zoom(double factor);
    void zoomExtents();
    /// Moves the drawing by pixels, with the mouse.
    void pan(QPoint by);
    /// Fits that rectangle of the window to the window; a rectangle of no width or height changes nothing.
    void zoomWindow(QPoint first, QPoint second);
    /// One step of the wheel, in or out, about that point of the window.
    void zoomAt(QPoint point, bool in);
    /// Draws again what the drawing now holds, such as a layer switched off.
    void redraw();
    const QImage& picture() const { return m_image; }
    /// How many drawables the preview's cache recorded: a pan or a zoom that reuses it records none.
    std::size_t recordingCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    PixelSize windowSize() const;
    void showToolCursor();
    void takePicture();

    PvDbDatabase& m_drawing;
    RgbColor m_background;
    std::unique_ptr<LayoutPicture> m_picture;
    QImage m_image;
    QString m_failure;
    MouseMode m_mouseMode = MouseMode::None;
    bool m_isDragging = false;
    QPoint m_startPoint;
    QPoint m_lastPoint;
};
