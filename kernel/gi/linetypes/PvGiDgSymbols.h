/// The symbols of DGN line styles: each drawn once into a recording, which strokes then replay where they stand.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gi/conveyor/PvGiGeometryMetafile.h"

class PvGiContext;
class PvGiConveyorContext;

/// A symbol's recording and its extents. As a drawable it draws nothing.
class PvGiDgSymDrawable final : public PvGiDrawable
{
public:
    /// Draws the symbol through a vectorizer of its own into the recording; false when drawing throws or leaves no
    /// extents, and the symbol is then not to be placed.
    bool record(const PvGiDrawable& symbol, PvGiContext& context);

    const PvGeExtents3d& symbolExtents() const { return m_extents; }
    /// Plays the recording into `geometry`. The traits that it sets reach the context's traits only as asked: its
    /// colours with `keepColors`, its lineweights with `keepLineweights`, its fill type and draw flags always; all of
    /// them are put back afterwards.
    void replay(PvGiConveyorGeometry& geometry, PvGiConveyorContext& context, bool keepColors,
                bool keepLineweights) const;

    PvDbStub* id() const override { return nullptr; }
    bool isPersistent() const override { return false; }

protected:
    PvGiAttributes doSetAttributes(PvGiDrawableTraits*) const override { return {}; }
    bool doWorldDraw(PvGiWorldDraw&) const override { return true; }
    void doViewportDraw(PvGiViewportDraw&) const override {}

private:
    PvGeExtents3d m_extents;
    PvSmartPtr<PvGiGeometryMetafile> m_recording;
};
