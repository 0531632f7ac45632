/// The base of everything that can draw itself, or describe itself to the graphics system.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/runtime/PvRxObject.h"

#include <optional>

class PvGiDrawableTraits;
class PvGiViewportDraw;
class PvGiWorldDraw;
class PvGsNode;

/// Callers use the public operations, which an overrule may take over; classes implement the `do` forms.
class PvGiDrawable : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiDrawable, PvRxObject);

    virtual PvGiDrawableType drawableType() const { return PvGiDrawableType::Geometry; }
    virtual bool isPersistent() const { return false; }
    /// Null unless the drawable lives in a database.
    virtual PvDbStub* id() const { return nullptr; }
    virtual std::optional<PvGeExtents3d> getGeomExtents() const { return std::nullopt; }

    /// The node that caches this drawable's graphics. A drawable that remembers none is never cached.
    virtual PvGsNode* gsNode() const { return nullptr; }
    virtual void setGsNode(PvGsNode*) {}

    /// Fills `traits`, which is null when only the answer is wanted; see pvGiTraitsCast.
    PvGiAttributes setAttributes(PvGiDrawableTraits* traits) const;
    /// Draws what is the same in every viewport. False asks for viewportDraw to follow.
    bool worldDraw(PvGiWorldDraw& draw) const;
    void viewportDraw(PvGiViewportDraw& draw) const;
    std::uint32_t viewportDrawFlags(PvGiViewportDraw& draw) const;
    PvGiDrawSupportFlags drawSupportFlags() const;

protected:
    virtual PvGiAttributes doSetAttributes(PvGiDrawableTraits*) const { return {}; }
    virtual bool doWorldDraw(PvGiWorldDraw&) const { return true; }
    virtual void doViewportDraw(PvGiViewportDraw&) const {}
    virtual std::uint32_t doViewportDrawFlags(PvGiViewportDraw&) const { return 0; }
    virtual PvGiDrawSupportFlags doDrawSupportFlags() const;

private:
    friend class PvGiDrawableOverrule;
};
