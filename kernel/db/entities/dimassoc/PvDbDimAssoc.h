/// What ties a dimension to the geometry it measures, and where other objects break its lines. The system reads,
/// keeps, audits and writes these; it does not evaluate them again when the geometry moves.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <array>

/// A path to the objects, or the part of one, that a point lies on: the ids from the outermost block reference in,
/// what kind of part and which, and the handles of the external references that the path goes through.
struct PvDbPointRefPath {
    /// The groups of one path in a DXF record.
    struct DxfCodes {
        int id;
        int subentType;
        int gsMarker;
        int handle;
    };

    PvDbObjectIdArray ids;
    std::int32_t subentType = 0;
    std::int32_t gsMarker = 0;
    PvArray<PvDbHandle> xrefHandles;

    /// A path without ids files its count alone.
    void readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
    /// False when `code` is none of the path's groups.
    bool readDxfGroup(PvDbDxfFiler& filer, int code, const DxfCodes& codes);
    /// Nothing for a path without ids.
    void writeDxf(PvDbDxfFiler& filer, const DxfCodes& codes) const;
};

/// Where a point of a dimension comes from.
class PvDbPointRef : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbPointRef, PvRxObject);

protected:
    PvDbPointRef() = default;
};

/// A point that an object snap found on the objects of a path. A point found from an earlier point (a perpendicular
/// or a tangent, say) chains the reference of that earlier point.
class PvDbOsnapPointRef : public PvDbPointRef
{
    PV_DECLARE_CLASS(PvDbOsnapPointRef, PvDbPointRef);

    /// The snap modes whose point needs a second path to intersect the first with.
    enum OsnapType : std::int32_t { kOsnapEnd = 1, kOsnapIntersection = 6, kOsnapApparentIntersection = 11 };

    /// The most references that one chain may hold, this one included; a longer chain is damage.
    static constexpr int kMostChained = 16;

    bool usesIntersectionPath() const
    {
        return osnapType == kOsnapIntersection || osnapType == kOsnapApparentIntersection;
    }
    const PvDbOsnapPointRef* lastPointRef() const { return m_lastPointRef.get(); }
    PvDbOsnapPointRef* lastPointRef() { return m_lastPointRef.get(); }
    void setLastPointRef(PvSmartPtr<PvDbOsnapPointRef> reference) { m_lastPointRef = std::move(reference); }
    /// The references of the chain from this one on.
    int chainLength() const;

    /// The whole chain. InvalidInput for one longer than kMostChained.
    void readDwg(PvDbDwgFiler& filer);
    void writeDwg(PvDbDwgFiler& filer) const;
    /// The whole chain, from its group 1 on.
    void writeDxf(PvDbDxfFiler& filer) const;

    std::int32_t osnapType = kOsnapEnd;
    PvDbPointRefPath mainPath;
    PvDbPointRefPath intersectionPath;
    double parameter = 0.0;
    PvGePoint3d point;

private:
    void readDwgOwnFields(PvDbDwgFiler& filer);
    void writeDwgOwnFields(PvDbDwgFiler& filer) const;
    void writeDxfOwnGroups(PvDbDxfFiler& filer) const;

    PvSmartPtr<PvDbOsnapPointRef> m_lastPointRef;
};

/// The geometry that up to four points of one dimension lie on. Which points are tied follows from the slots filled:
/// slot i is bit i of the associativity flags that the files hold.
class PvDbDimAssoc : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbDimAssoc, PvDbObject);

    static constexpr int kPointCount = 4;

    PvDbObjectId dimensionId() const { return checked(m_dimension); }
    void setDimensionId(PvDbObjectId id);
    /// Null for a point that is not tied.
    const PvDbOsnapPointRef* pointRef(int slot) const;
    /// A null reference unties the point. InvalidIndex for a slot outside 0 to 3.
    void setPointRef(int slot, PvSmartPtr<PvDbOsnapPointRef> reference);
    std::int32_t assocFlags() const;
    bool isTransSpace() const { return checked(m_transSpace); }
    std::uint8_t rotatedDimType() const { return checked(m_rotatedDimType); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    /// InvalidInput for reference data before a reference, a reference of another kind, more references than the
    /// flags leave slots for, or a chain longer than PvDbOsnapPointRef::kMostChained.
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// What it hears of the geometry that it ties the dimension to goes to the evaluation watcher of its class, when
    /// it has one; never while the drawing is read or converted, nor while the DimAssoc or the erased object is
    /// being undone.
    void openedForModify(const PvDbObject& subject) override;
    void copied(const PvDbObject& subject, const PvDbObject& copy) override;
    void erased(const PvDbObject& subject, bool erasing) override;

protected:
    /// A DimAssoc whose dimension is gone is reported, and erased when errors are fixed.
    void doAudit(PvDbAuditInfo& info) override;
    /// Older files than R13 hold none; R13 and R14 keep it as a proxy while the drawing saves round-trip data.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    PvDbObjectId m_dimension;
    std::uint8_t m_rotatedDimType = 1;
    bool m_transSpace = false;
    std::array<PvSmartPtr<PvDbOsnapPointRef>, kPointCount> m_pointRefs;
};

/// Where one object crosses a dimension's line, and the two points that bound the break.
class PvDbBreakPointRef : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbBreakPointRef, PvDbObject);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The reference's own groups, without the common ones that come before them.
    void readOwnDxfFields(PvDbDxfFiler& filer);

    std::int16_t type = 0;
    std::int32_t index = 0;
    PvGePoint3d firstPoint;
    PvGePoint3d secondPoint;
    PvDbPointRefPath path;
};

/// The breaks of one dimension. Its references are filed inside it and never live in the database.
class PvDbBreakData : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbBreakData, PvDbObject);

    PvDbObjectId dimensionId() const { return checked(m_dimension); }
    void setDimensionId(PvDbObjectId id);
    std::span<const PvSmartPtr<PvDbBreakPointRef>> pointRefs() const { return checked(m_pointRefs); }
    void addPointRef(PvSmartPtr<PvDbBreakPointRef> reference);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvDbObjectId m_dimension;
    PvArray<PvSmartPtr<PvDbBreakPointRef>> m_pointRefs;
};
