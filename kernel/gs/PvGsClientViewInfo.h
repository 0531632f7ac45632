/// What the owner of a view tells it about the viewport that it shows.
#pragma once

#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvSmartPtr.h"

class PvGiContextualColors;

struct PvGsClientViewInfo {
    enum class Flag : std::uint32_t {
        Dependent = 0x1, ///< A viewport that lies in the overall view.
        Overall = 0x2,   ///< The sheet of a paper layout.
        /// Adding or erasing the view leaves the device valid. An overall view of this kind shares its cached
        /// graphics with every view of the device.
        Helper = 0x4,
        OwnViewportId = 0x8, ///< `viewportId` is to be the view's number, instead of one that the device gives.
    };

    std::int32_t viewportId = -1;
    std::int32_t windowId = 0;
    PvDbStub* viewportObjectId = nullptr;
    PvSmartPtr<PvGiContextualColors> contextualColors;
    PvFlags<Flag> flags;
};
