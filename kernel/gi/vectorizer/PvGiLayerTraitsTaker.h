/// Learns a layer's traits the way anything is learnt from a drawable: by letting it set its attributes and draw.
#pragma once

#include "kernel/gi/traits/PvGiLayerTraits.h"

class PvGiDrawable;
class PvGiViewportDraw;

/// The traits of `layer`, with its overrides for the viewport of `draw`. Nothing that the layer does reaches `draw`.
/// `isPerViewport`, when given, tells whether the layer has overrides that may differ from one viewport to another.
PvGiLayerTraitsData pvGiTakeLayerTraits(const PvGiDrawable& layer, PvGiViewportDraw& draw,
                                        bool* isPerViewport = nullptr);
