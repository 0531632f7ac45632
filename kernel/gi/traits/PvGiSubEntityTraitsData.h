/// The traits of a piece of geometry, as a value that can be copied, compared and replayed.
#pragma once

#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiMapper.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvLineWeight.h"

#include <optional>

struct PvGiSubEntityTraitsData {
    /// The selection flags of geometry that cannot be selected.
    static constexpr std::uint8_t kUnselectable = 1;

    PvDbStub* layer = nullptr;
    PvDbStub* lineType = nullptr;
    PvDbStub* plotStyleNameId = nullptr;
    PvDbStub* material = nullptr;
    PvDbStub* visualStyle = nullptr;
    double lineTypeScale = 1.0;
    double thickness = 0.0;
    PvCmEntityColor color = PvCmEntityColor::foreground();
    PvCmTransparency transparency = PvCmTransparency::opaque();
    PvLineWeight lineWeight{};
    PvGiFillType fillType = PvGiFillType::Never;
    PvGiPlotStyleNameType plotStyleNameType = PvGiPlotStyleNameType::Default;
    PvGiDrawFlags drawFlags;
    std::uint32_t shadowFlags = 0;
    std::uint8_t selectionFlags = 0;
    bool selectionGeom = false; ///< Drawn only to be picked.
    bool sectionable = false;

    /// These two are set in effective traits only. Frozen covers a layer hidden in this viewport or in this plot.
    bool layerOff = false;
    bool layerFrozen = false;

    std::optional<PvGiMapper> mapper;

    bool operator==(const PvGiSubEntityTraitsData&) const = default;
};
