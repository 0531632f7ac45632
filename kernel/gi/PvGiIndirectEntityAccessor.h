/// What the graphics system needs to know about drawables that only their database can tell.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/runtime/PvArray.h"

/// What a section leaves of one drawable.
struct PvGiSectionGeometry {
    using Drawables = PvArray<PvSmartPtr<PvGiDrawable>>;

    Drawables boundaries;
    Drawables fills;
    /// What lies behind the section, and what it cuts away.
    Drawables background;
    Drawables foreground;
    /// Of the foreground, in percent.
    int faceTransparency = 0;
    int edgeTransparency = 0;
};

/// Cuts each drawable once for all the views of an update.
class PvGiSectionGeometryMap : public PvRxObject
{
public:
    /// Null when the section does not cut the drawable.
    virtual const PvGiSectionGeometry* sectionGeometry(const PvGiDrawable& section, const PvGiDrawable& drawable,
                                                       const PvGeMatrix3d& modelToWorld) = 0;
};

/// A protocol extension of the class of a PvGiContext. The answers given here are those for no database.
class PvGiIndirectEntityAccessor : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiIndirectEntityAccessor, PvRxObject);

    /// Whether a drawable of a view is to be left out of the view's extents.
    virtual bool isIndirectDrawable(const PvGiDrawable&) const { return false; }

    /// Nothing when the section does not cut the drawable.
    virtual std::optional<PvGiSectionGeometry> sectionGeometry(const PvGiDrawable& /*section*/, const PvGiDrawable&,
                                                               const PvGeMatrix3d& /*modelToWorld*/)
    {
        return std::nullopt;
    }
    virtual PvSmartPtr<PvGiSectionGeometryMap> createSectionGeometryMap() { return nullptr; }
};
