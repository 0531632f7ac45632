/// A wipeout: a polygon in the view's background colour that hides what lies behind it, with an optional frame.
#pragma once

#include "kernel/db/entities/images/PvDbRasterImage.h"

/// The data of an image without a definition: the clip boundary is the polygon that it hides.
class PvDbWipeout : public PvDbRasterImage
{
    PV_DECLARE_CLASS(PvDbWipeout, PvDbRasterImage);

    PvDbWipeout() = default;

    /// Whether wipeouts' frames show in `drawing` by its WIPEOUTFRAME: 1 always, 2 except in plots, 0 never.
    static bool frameVisible(const PvDbDatabase& drawing, bool plotting);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void readDxfFields(PvDbDxfFiler& filer) override;

protected:
    /// The fill, then the frame where it shows; never in a viewport.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    bool keepsInvertedClipForOlderVersions() const override { return false; }

private:
    /// A polygon whose edges cross, cut into triangles in pixel coordinates.
    struct Fill {
        PvArray<PvGePoint2d> boundary; ///< What it was made of, to know when it must be made again.
        PvArray<PvGePoint2d> points;
        PvArray<std::int32_t> faceList;
        /// The edges cross too often to be cut: nothing fills.
        bool isTangled = false;
    };

    /// Null for a boundary whose edges do not cross, which fills as a plain polygon. Made once per boundary; one that
    /// crosses itself too often to be cut tells the host so then.
    const Fill* crossingFill() const;
    void settleImageSize();

    mutable std::optional<Fill> m_fill;
};
