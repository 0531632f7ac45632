/// Tells whether entities show anything in a picture drawn as a plot.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/gi/conveyor/PvGiInkProbe.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

class PvDbDatabase;
class PvDbEntity;

/// An entity draws when the ink probe says so under a context that plots: what only the screen shows, as the frame of
/// a clip that XCLIPFRAME keeps off plots, draws nothing. A viewport shows the model, whose entities count for
/// themselves; of its own it has only a frame. An entity that fails as it draws is taken to draw, so that its error is
/// reported where it is drawn. The drawing must outlive it, and nothing that it opens may be open for write.
class PvDbPlottedInk
{
public:
    explicit PvDbPlottedInk(PvDbDatabase& drawing);

    bool drawsAnything(const PvDbEntity& entity);
    /// Whether an entity of the block draws.
    bool blockDrawsAnything(PvDbObjectId blockId);
    /// Whether an entity of the block of any layout draws; false for a drawing without layouts.
    bool layoutsDrawAnything();

private:
    PvDbDatabase& m_drawing;
    PvGiContextForDbDatabase m_context;
    PvGiInkProbe m_probe;
};
