/// Surfaces: entities whose shape is an ACIS model of faces without a closed volume. Each draws its model's edges
/// and its faces' isolines in the counts it keeps; the kinds keep, besides, what they were made from. The kinds
/// made from entities list their fields in PvDbSurface.cpp, which PvDbSurfaceFields.cpp files in DWG and DXF.
#pragma once

#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/entities/surfaces/PvDbSurfaceOptions.h"
#include "kernel/gi/traits/PvGiMapper.h"

#include <span>

namespace PvDbSurfaceFields {
template <bool Const>
struct Field;
} // namespace PvDbSurfaceFields

/// The plain surface, which files nothing beyond the model and its isoline counts.
class PvDbSurface : public PvDbModelerEntity
{
    PV_DECLARE_CLASS(PvDbSurface, PvDbModelerEntity);

public:
    static constexpr std::uint16_t kDefaultIsolines = 6;

    PvDbSurface() = default;

    std::uint16_t uIsolineCount() const { return checked(m_uIsolineCount); }
    /// Keeps the low 16 bits.
    void setUIsolineCount(std::uint32_t count);
    std::uint16_t vIsolineCount() const { return checked(m_vIsolineCount); }
    void setVIsolineCount(std::uint32_t count);

    // The colour, material and material mapping of one face (or the colour of one edge), by the part's path. 5
    // "Invalid input" for a part of another kind, or without a model.

    /// A face's colour goes to the edges of its loops too.
    PvResult setSubentColor(const PvDbFullSubentPath& path, const PvCmEntityColor& color);
    PvResult getSubentColor(const PvDbFullSubentPath& path, PvCmEntityColor& color) const;
    PvResult setSubentMaterial(const PvDbFullSubentPath& path, const PvDbObjectId& material);
    /// 33 "Deleted entry" for a face without a material of its own; 5 as well for a surface outside a drawing.
    PvResult getSubentMaterial(const PvDbFullSubentPath& path, PvDbObjectId& material) const;
    /// The face keeps one tiling, the first.
    PvResult setSubentMaterialMapper(const PvDbFullSubentPath& path, const PvGiMapper& mapper);
    /// Leaves the second tiling as it is.
    PvResult getSubentMaterialMapper(const PvDbFullSubentPath& path, PvGiMapper& mapper) const;

    // The modeling operations that this system does not implement, handed to the model made on demand unread, with
    // the modeler's answer: 3 "Not implemented yet" for those that answer a result, also for a surface without a
    // model. Those that change the model drop the captured curves first and count a change when the model answers
    // Ok.

    PvResult modelerOperation9(PvModelerWord word) const;
    PvResult modelerOperation10(double value, PvModelerWord first, PvModelerWord second) const;
    /// The modeler's pair of words: zeros.
    std::array<PvModelerWord, 2> solidOperation19(PvModelerWord word) const;
    /// The modeler's word: 0.
    PvModelerWord modelerOperation11(PvModelerWord word) const;
    /// The modeler works out no area.
    PvResult getArea(double& area) const;
    /// 5 "Invalid input" for a null object.
    PvResult modelerOperation1(PvSmartPtr<PvRxObject> object);
    PvResult modelerOperation13(PvModelerWord first, PvModelerWord second) const;
    /// The modeler gets a fourth word: 1 for a plain or plane surface, 0 for the other kinds. Counts no change.
    PvResult surfaceOperation2(PvModelerWord first, PvModelerWord second, PvModelerWord third);
    /// As `surfaceOperation2`, after the object.
    PvResult surfaceOperation3(PvSmartPtr<PvRxObject> object, PvModelerWord first, PvModelerWord second);
    PvResult solidOperation20(PvModelerWord first, PvModelerWord second, double firstValue, double secondValue);
    PvResult modelerOperation12(PvModelerWord first, PvModelerWord second, PvModelerWord third, PvModelerWord fourth);
    PvResult surfaceOperation4(PvModelerWord word);

    // Boolean operations with another surface or a solid, handed to this surface's model made on demand: each
    // answers as the modeler does (this system's modelers answer 3 "Not implemented yet"), and those that take a
    // surface or a solid refuse one without a model with 5 "Invalid input". The other entity is only read.

    /// Intersects this surface, open for read, with a surface, solid, region or body, into what the modeler appends
    /// to `made`; the other's model is made on demand too. 5 for another kind of entity.
    PvResult booleanOper(const PvDbEntity* other, PvDbEntityPtrArray& made);
    /// Unites or subtracts the other surface; `result` is the first surface that the operation makes, if any. 5 for an
    /// intersection, which has a form of its own. Throws NotThatKindOfClass when the operation makes another kind.
    PvResult booleanOper(PvDbBoolOperType type, const PvDbSurface* other, PvSmartPtr<PvDbSurface>& result);
    /// Subtracts the solid, as the form above.
    PvResult booleanOper(const PvDb3dSolid* solid, PvSmartPtr<PvDbSurface>& result);
    /// Intersects this surface with the solid, or the other surface, keeping the result here.
    PvResult booleanOper(const PvDb3dSolid* solid);
    PvResult booleanOper(const PvDbSurface* other);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    std::optional<std::array<int, 2>> isolineCounts() const override;
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    /// Whether a save for the versions that keep the kind as a plain surface marks it as saved by an older program,
    /// and a load from them takes the mark away.
    virtual bool marksOlderSaves() const { return false; }
    /// What the kinds made from entities file: the surface's fields, then their own; in DXF their own in a subclass
    /// of theirs, written with their groups in `dxfOrder`.
    void readCreatedDwg(PvDbDwgFiler& filer, std::span<const PvDbSurfaceFields::Field<false>> own);
    void writeCreatedDwg(PvDbDwgFiler& filer, std::span<const PvDbSurfaceFields::Field<true>> own) const;
    void readCreatedDxf(PvDbDxfFiler& filer, PvStringView subclass,
                        std::span<const PvDbSurfaceFields::Field<false>> own);
    void writeCreatedDxf(PvDbDxfFiler& filer, PvStringView subclass,
                         std::span<const PvDbSurfaceFields::Field<true>> own, std::span<const int> dxfOrder) const;

private:
    /// The model of the other entity, open for read; null when it has none.
    static PvModelerGeometryPtr modelOfOther(const PvDbModelerEntity& other);
    /// Hands on the operation that makes a surface, and takes the first thing made as that surface.
    PvResult booleanIntoSurface(PvDbBoolOperType type, PvModelerGeometryPtr other, PvSmartPtr<PvDbSurface>& result);

    /// The word that tells the modeler's surface operations whether this is a plain or plane surface.
    PvModelerWord plainSurfaceWord() const;

    std::uint16_t m_uIsolineCount = kDefaultIsolines;
    std::uint16_t m_vIsolineCount = kDefaultIsolines;
};

/// A flat surface; it explodes into a region.
class PvDbPlaneSurface : public PvDbSurface
{
    PV_DECLARE_CLASS(PvDbPlaneSurface, PvDbSurface);

public:
    /// Takes the region's model.
    PvResult createPlaneSurface(const PvDbRegion& region);

protected:
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
};

/// A NURBS surface. Its own fields are filed from the 2013 format on; an older format keeps it as a plain surface
/// with a round-trip record in its extension dictionary, from which a load brings it back.
class PvDbNurbSurface : public PvDbSurface
{
    PV_DECLARE_CLASS(PvDbNurbSurface, PvDbSurface);

public:
    struct FiledValues {
        bool flag = false;
        std::uint16_t value = 0;
        std::array<PvGeVector3d, 4> vectors{};

        bool operator==(const FiledValues&) const = default;
    };

    const FiledValues& filedValues() const { return checked(m_filed); }
    void setFiledValues(const FiledValues& values);
    /// What a restore from an older format found in the round-trip record.
    bool decomposedTypeFlag() const { return checked(m_decomposedTypeFlag); }
    bool checksumFlag() const { return checked(m_checksumFlag); }
    const PvBinaryData& roundTripData() const { return checked(m_roundTripData); }
    const PvString& checksumText() const { return checked(m_checksumText); }
    /// Restores a NURBS surface from the entity's round-trip record: null when it has none that says so.
    static PvSmartPtr<PvDbNurbSurface> restoreFrom(const PvDbSurface& surface, DwgVersion version);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    bool m_decomposedTypeFlag = false;
    bool m_checksumFlag = false;
    PvBinaryData m_roundTripData;
    PvString m_checksumText;
    FiledValues m_filed;
};

/// A surface lofted through cross sections, along guides or a path.
class PvDbLoftedSurface : public PvDbSurface
{
    PV_DECLARE_CLASS(PvDbLoftedSurface, PvDbSurface);

public:
    const PvDbEntityPtrArray& crossSections() const { return checked(m_crossSections); }
    const PvDbEntityPtrArray& guides() const { return checked(m_guides); }
    const PvDbEntityPtr& path() const { return checked(m_path); }
    const LoftOptionsRecord& loftOptions() const { return checked(m_options); }
    const PvGeMatrix3d& loftTransform() const { return checked(m_loftTransform); }
    bool isSolid() const { return checked(m_solid); }

    /// The model comes from the stream; without one the modeler would have to loft, which it cannot here.
    PvResult createLoftedSurface(const PvDbEntityPtrArray& crossSections, const PvDbEntityPtrArray& guides,
                                 const PvDbEntity* path, const LoftOptionsRecord& options, PvStreamBuf* stream);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    /// The fields this kind files after a surface's, bound to this object's members.
    template <class Self>
    static auto filedFields(Self& self);

    PvGeMatrix3d m_loftTransform;
    bool m_solid = false;
    PvDbEntityPtrArray m_crossSections;
    PvDbEntityPtrArray m_guides;
    PvDbEntityPtr m_path;
    LoftOptionsRecord m_options;
};

/// A profile swept along a vector. In the formats before 2007 it is marked in its extended data, as the swept
/// surface is.
class PvDbExtrudedSurface : public PvDbSurface
{
    PV_DECLARE_CLASS(PvDbExtrudedSurface, PvDbSurface);

public:
    const SweepOptionsRecord& sweepOptions() const { return checked(m_options); }
    const PvDbEntityPtr& sweepEntity() const { return checked(m_sweepEntity); }
    const PvGeVector3d& sweepVector() const { return checked(m_sweepVector); }
    const PvGeMatrix3d& extrudedEntityTransform() const { return checked(m_entityTransform); }

    PvResult createExtrudedSurface(const PvDbEntity* profile, const PvGeVector3d& sweepVector,
                                   const SweepOptionsRecord& options, PvStreamBuf* stream);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    bool marksOlderSaves() const override { return true; }

private:
    /// The fields this kind files after a surface's, bound to this object's members.
    template <class Self>
    static auto filedFields(Self& self);

    PvDbEntityPtr m_sweepEntity;
    PvGeVector3d m_sweepVector;
    PvGeMatrix3d m_entityTransform;
    SweepOptionsRecord m_options;
};

/// A profile swept along a path entity.
class PvDbSweptSurface : public PvDbSurface
{
    PV_DECLARE_CLASS(PvDbSweptSurface, PvDbSurface);

public:
    const SweepOptionsRecord& sweepOptions() const { return checked(m_options); }
    const PvDbEntityPtr& sweepEntity() const { return checked(m_sweepEntity); }
    const PvDbEntityPtr& pathEntity() const { return checked(m_pathEntity); }
    const PvGeMatrix3d& sweepEntityTransform() const { return checked(m_sweepTransform); }
    const PvGeMatrix3d& pathEntityTransform() const { return checked(m_pathTransform); }

    PvResult createSweptSurface(const PvDbEntity* sweepEntity, const PvDbEntity* pathEntity,
                                const SweepOptionsRecord& options, PvStreamBuf* stream);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    bool marksOlderSaves() const override { return true; }

private:
    /// The fields this kind files after a surface's, bound to this object's members.
    template <class Self>
    static auto filedFields(Self& self);

    PvDbEntityPtr m_sweepEntity;
    PvDbEntityPtr m_pathEntity;
    SweepOptionsRecord m_options;
    PvGeMatrix3d m_sweepTransform;
    PvGeMatrix3d m_pathTransform;
};

class PvDbRevolvedSurface : public PvDbSurface
{
    PV_DECLARE_CLASS(PvDbRevolvedSurface, PvDbSurface);

public:
    const RevolveOptionsRecord& revolveOptions() const { return checked(m_options); }
    const PvGePoint3d& axisPoint() const { return checked(m_axisPoint); }
    const PvGeVector3d& axisVector() const { return checked(m_axisVector); }
    const PvDbEntityPtr& revolveEntity() const { return checked(m_revolveEntity); }
    double revolveAngle() const { return checked(m_revolveAngle); }
    double startAngle() const { return checked(m_startAngle); }
    const PvGeMatrix3d& revolvedEntityTransform() const { return checked(m_entityTransform); }
    double startDraftDistance() const { return checked(m_startDraftDistance); }
    double endDraftDistance() const { return checked(m_endDraftDistance); }
    bool isSolid() const { return checked(m_solid); }

    /// Throws InvalidInput without a profile or with an axis of no length.
    PvResult createRevolvedSurface(const PvDbEntity* profile, const PvGePoint3d& axisPoint,
                                   const PvGeVector3d& axisVector, double revolveAngle, double startAngle,
                                   const RevolveOptionsRecord& options, PvStreamBuf* stream);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    /// The fields this kind files after a surface's, bound to this object's members.
    template <class Self>
    static auto filedFields(Self& self);

    RevolveOptionsRecord m_options;
    PvGePoint3d m_axisPoint;
    PvGeVector3d m_axisVector;
    PvDbEntityPtr m_revolveEntity;
    double m_revolveAngle = 0.0;
    double m_startAngle = 0.0;
    PvGeMatrix3d m_entityTransform;
    double m_startDraftDistance = 0.0;
    double m_endDraftDistance = 0.0;
    bool m_solid = false;
};
