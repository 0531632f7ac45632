/// The measures of the drawing aids that tiled viewports and viewport entities share.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGeVector2d.h"

#include <cstdint>

class PvDbAuditInfo;
class PvDbDxfFiler;
class PvDbObject;

struct PvSnapAndGrid {
    static constexpr double kMinSnapIncrement = 1e-13;
    static constexpr double defaultIncrement(bool isMetric) { return isMetric ? 10 : 0.5; }

    PvGePoint2d snapBase;
    PvGeVector2d snapIncrement{0.5, 0.5};
    PvGeVector2d gridIncrement;
    double snapAngle = 0;
    std::int16_t snapIsoPair = 0;
    std::int16_t circleSides = 100;

    void setDefaultIncrements(bool isMetric);

    /// Takes 13, 14, 15, 50 and 72. False, having read nothing, for another group.
    bool readDxfGroup(PvDbDxfFiler& filer, int code);
    /// 13, 14 and 15.
    void writeDxfSpacing(PvDbDxfFiler& filer) const;

    void auditSnapIncrement(PvDbAuditInfo& info, const PvDbObject& owner);
};
