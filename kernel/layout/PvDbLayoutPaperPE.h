/// How a host may draw the sheet of a paper layout itself: the paper, its border and its printable margins.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvRxObject.h"

#include <span>

class PvDbLayout;
class PvGiWorldDraw;

/// Attached to the layout class by an application. Each operation answers true when it has drawn its part, and false
/// to leave it to the layout. The corners run around the rectangle.
class PvDbLayoutPaperPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbLayoutPaperPE, PvRxObject);

    /// The extension attached to the layout's class, or null.
    static PvDbLayoutPaperPE* of(const PvDbLayout& layout);

    virtual bool drawPaper(const PvDbLayout&, PvGiWorldDraw&, std::span<const PvGePoint3d, 4>) { return false; }
    virtual bool drawBorder(const PvDbLayout&, PvGiWorldDraw&, std::span<const PvGePoint3d, 4>) { return false; }
    virtual bool drawMargins(const PvDbLayout&, PvGiWorldDraw&, std::span<const PvGePoint3d, 4>) { return false; }
};
