/// What a layer lends to the geometry that is drawn ByLayer on it.
#pragma once

#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/gi/traits/PvGiSubEntityTraitsData.h"

/// The defaults are those of a layer that cannot be opened.
struct PvGiLayerTraitsData {
    /// What the layer answered when it set its attributes.
    PvGiAttributes flags = PvGiAttribute::LayerPlottable;
    PvCmEntityColor color = PvCmEntityColor::foreground();
    PvLineWeight lineweight = PvLineWeight::ByDefault;
    PvCmTransparency transparency = PvCmTransparency::opaque();
    PvGiPlotStyleNameType plotStyleNameType = PvGiPlotStyleNameType::ById;
    PvDbStub* plotStyleNameId = nullptr;
    PvDbStub* linetype = nullptr;
    PvDbStub* material = nullptr;

    bool operator==(const PvGiLayerTraitsData&) const = default;
};

/// A layer fills these in doSetAttributes. To override them in a viewport it answers false from doWorldDraw and sets
/// the sub-entity traits in doViewportDraw.
struct PvGiLayerTraits : PvGiDrawableTraits, PvGiLayerTraitsData {};
