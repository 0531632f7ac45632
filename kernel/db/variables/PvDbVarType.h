/// The C++ type of each PvDbVarKind.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvDbUnits.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvLineWeight.h"
#include "kernel/runtime/PvTimeStamp.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

struct PvDbVarType {
    using Flag = bool;
    using Int8 = std::int8_t;
    using UInt8 = std::uint8_t;
    using Int16 = std::int16_t;
    using Int32 = std::int32_t;
    using UInt64 = std::uint64_t;
    using LineWeight = PvLineWeight;
    using Units = PvDbUnits;
    using CodePage = PvCodePageIndex;
    using Real = double;
    using Point2d = PvGePoint2d;
    using Point3d = PvGePoint3d;
    using Vector3d = PvGeVector3d;
    using Text = PvString;
    using Color = PvCmColor;
    using Transparency = PvCmTransparency;
    using Date = PvTimeStamp;
    using Id = PvDbObjectId;
};

/// How accessors pass a value: small ones by value, the others by reference.
template <class T>
using PvDbVarArgument = std::conditional_t<sizeof(T) <= sizeof(double), T, const T&>;
