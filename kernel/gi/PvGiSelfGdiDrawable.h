/// What cannot describe itself as geometry, and paints itself on a canvas instead: the item of an OLE frame.
#pragma once

#include "kernel/runtime/PvRxObject.h"

class PvGiCommonDraw;
class PvPlatformCanvas;

/// Canvas pixels, y running down: from the left column and top row to the right and bottom edges.
struct PvGiCanvasRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const PvGiCanvasRect&) const = default;
};

/// A view that draws on a canvas lets the object paint there; the other views lend it a canvas of the size that shows,
/// and draw that as an image.
class PvGiSelfGdiDrawable : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiSelfGdiDrawable, PvRxObject);

    /// Paints the whole picture over `rect` of the canvas, which is in frame. The canvas may hold only a part of the
    /// rectangle, which may then begin left of it or above it.
    virtual void draw(PvGiCommonDraw& draw, PvPlatformCanvas& canvas, const PvGiCanvasRect& rect) const = 0;
};
