/// The properties that decide how any entity looks, as one value.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvLineWeight.h"

/// Files store the numbers of these enumerations.
enum class PvDbVisibility : std::uint8_t { Visible, Invisible };
enum class PvDbLinetypeKind : std::uint8_t { ByLayer, ByBlock, Continuous, ById };
enum class PvDbMaterialKind : std::uint8_t { ByLayer, ByBlock, Global, ById };
enum class PvDbVisualStyleKind : std::uint8_t { Full, Face, Edge };

/// The standard linetypes and materials are kept by kind, so an entity can be read before they are.
struct PvDbEntityProperties {
    /// Null stands for layer "0".
    PvDbObjectId layer;
    /// Null unless the kind is ById.
    PvDbObjectId linetype;
    double linetypeScale = 1.0;
    PvCmEntityColor color;
    PvCmTransparency transparency;
    PvLineWeight lineWeight = PvLineWeight::ByLayer;
    PvDbLinetypeKind linetypeKind = PvDbLinetypeKind::ByLayer;
    PvDbMaterialKind materialKind = PvDbMaterialKind::ByLayer;
    /// A byte, as the kinds before it, so that the properties take 40 bytes and not 48: files give one of four values.
    PvGiPlotStyleNameType plotStyleType : 8 = PvGiPlotStyleNameType::ByLayer;
    PvDbVisibility visibility = PvDbVisibility::Visible;
    /// 1 casts no shadows, 2 receives none.
    std::uint8_t shadowFlags = 0;
};
