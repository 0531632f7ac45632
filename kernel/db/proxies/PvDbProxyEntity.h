/// The stand-in for an entity of a class that this system cannot read, which keeps the entity's common properties.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyData.h"
#include "kernel/geometry/PvGeMatrix3d.h"

/// It draws the graphics that the entity's application recorded with it.
class PvDbProxyEntity : public PvDbProxy<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbProxyEntity, PvDbEntity);

public:
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    // Each of these changes the entity only where the proxied class allows it; otherwise NotAllowedForThisProxy.
    using PvDbEntity::setLayer;
    using PvDbEntity::setLinetype;
    using PvDbEntity::setPlotStyleName;
    PvResult setColor(const PvCmColor& color, bool doSubents = true) override;
    PvResult setColorIndex(int index, bool doSubents = true) override;
    PvResult setColorId(PvDbObjectId id, bool doSubents = true) override;
    PvResult setLayer(PvDbObjectId id, bool doSubents = true, bool allowHiddenLayer = false) override;
    PvResult setLinetype(PvDbObjectId id, bool doSubents = true) override;
    PvResult setLinetypeScale(double scale, bool doSubents = true) override;
    PvResult setLineWeight(PvLineWeight weight, bool doSubents = true) override;
    PvResult setVisibility(PvDbVisibility visibility, bool doSubents = true) override;
    PvResult setPlotStyleName(PvGiPlotStyleNameType type, PvDbObjectId id = {}, bool doSubents = true) override;
    PvResult setMaterial(PvDbObjectId id, bool doSubents = true) override;

    /// How much the graphics read with the entity from a file show: none beyond an empty stream (0), graphics in a
    /// drawing that has PROXYGRAPHICS off (1) or on (2). 0 for an entity that was not read from a file.
    std::int32_t grDataKind() const;

    /// Notes whether the entity was read from a file.
    void readDwgFields(PvDbDwgFiler& filer) override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// Where the proxied class allows it, and only by a uniform scale: the graphics are recorded again where the
    /// matrix takes them, and the transform is kept for an entity of the real class that may take the proxy's place.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// A clone of nothing, without an error, unless the proxied class allows cloning.
    PvDbObjectPtr doDeepClone(PvDbIdMapping& mapping, PvDbObject* owner) const override;
    /// The entities that the recorded graphics draw, whatever the proxied class allows and PROXYSHOW says.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// Files before R13 have no place for a proxy: they get what it explodes into. Later ones get the proxy.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    void keepTransformForRealClass(const PvGeMatrix3d& matrix);

    /// A file's record keeps the graphics ahead of the fields, and its reader hands them over after them.
    bool m_isReadFromFile = false;

    /// Runs the change where the proxied class allows it.
    template <class Change>
    PvResult ifAllowed(std::uint32_t flag, Change&& change)
    {
        return allows(flag) ? change() : PvResult::NotAllowedForThisProxy;
    }
};
