/// The placeholders that keep an entity's ACIS bytes as the file has them, so that loading parses no model and saving
/// in the same form writes the bytes back unchanged.
#pragma once

#include "kernel/db/entities/solids/PvModelerGeometry.h"
#include "kernel/runtime/PvArray.h"

#include <span>
#include <string_view>

/// Finds the end of SAB data byte by byte: the words "End", "of", "ACIS" (from ACIS 21800 on "ASM") and "data",
/// each joined to the next by '-' or by the tag and length byte of a string.
class PvSabEndMarker
{
public:
    explicit PvSabEndMarker(std::uint32_t version);
    /// True when the byte completes the marker.
    bool take(std::uint8_t byte);

private:
    static constexpr std::size_t kWordCount = 4;
    void restart();

    std::array<std::string_view, kWordCount> m_words;
    std::size_t m_word = 0;
    std::size_t m_letter = 0;
    /// After a complete word: waiting for the joining '-' or tag, or for the tag's length byte.
    enum class Between { No, Joint, Length } m_between = Between::No;
};

/// Only keeps bytes: it draws nothing and writes its bytes in their own form only.
class PvDummyModelerGeometry : public PvModelerGeometry
{
    PV_DECLARE_CLASS(PvDummyModelerGeometry, PvModelerGeometry);

    static constexpr std::string_view kBinaryMagic = "ACIS BinaryFile";
    /// Data this short or shorter holds no model.
    static constexpr std::size_t kEmptyDataLength = 14;

    /// SAT is kept whole; SAB up to its end marker, so that what follows it in a record stays for its reader. A
    /// stream that ends before the marker throws ObjectImproperlyRead and keeps what was read.
    PvResult in(PvStreamBuf* stream, std::uint32_t* typeVersion, bool standardForm) override;
    /// The bytes, unchanged whatever version is asked, when no other form is asked; else nothing and 0.
    PvResult out(PvStreamBuf& stream, std::uint32_t typeVersion, bool standardForm) override;
    bool worldDraw(PvGiCommonDraw&, std::uint32_t, const std::array<int, 2>*) override { return true; }
    void transformBy(const PvGeMatrix3d&) override {}
    /// A default plane and 147 "Degenerate geometry": bytes alone have no plane.
    PvResult getPlane(PvGePlane& plane) override;
    bool isNull() const override { return m_bytes.empty(); }

    std::uint32_t typeVersion() const { return m_typeVersion; }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

protected:
    bool holdsData() const { return !m_bytes.empty(); }
    bool isSameForm(std::uint32_t typeVersion) const;

private:
    void readSat(PvStreamBuf& stream);
    void readSab(PvStreamBuf& stream);

    std::uint32_t m_typeVersion = ACIS::TypeVersion::kNone;
    PvBinaryData m_bytes;
};

/// Keeps the bytes until something else than a save in their own form and version is asked; then has the modeler
/// module build the model, puts it in the owner's place and hands it the call. When none can be built, it stays and
/// answers as the placeholder does.
class PvModelerGeometryOnDemand final : public PvDummyModelerGeometry
{
    PV_DECLARE_CLASS(PvModelerGeometryOnDemand, PvDummyModelerGeometry);

    /// Keeps `owner`, where the entity holds it, to put the real model there.
    static PvSmartPtr<PvModelerGeometryOnDemand> create(PvModelerGeometryPtr& owner);

    PvResult in(PvStreamBuf* stream, std::uint32_t* typeVersion, bool standardForm) override;
    /// Another form or version than the bytes have needs the model: without one, 144 "General modeling failure" and
    /// nothing written.
    PvResult out(PvStreamBuf& stream, std::uint32_t typeVersion, bool standardForm) override;
    /// False when the bytes hold a model that cannot be built.
    bool worldDraw(PvGiCommonDraw& draw, std::uint32_t mode, const std::array<int, 2>* isolines) override;
    void transformBy(const PvGeMatrix3d& matrix) override;
    PvResult getPlane(PvGePlane& plane) override;
    // The edits of the model's attributes go to the model built from the bytes; without one they answer as the
    // placeholder does.
    void clearColorAttributes() override;
    void clearMaterialAttributes() override;
    void clearMaterialMapperAttributes() override;
    bool hasTrueColorAttributes() override;
    PvResult setColor(const PvCmEntityColor& color) override;
    PvResult setSubentColor(PvDbSubentType type, int index, const PvCmEntityColor& color) override;
    PvResult getSubentColor(PvDbSubentType type, int index, PvCmEntityColor& color) override;
    PvResult setSubentMaterial(PvDbSubentType type, int index, std::uint64_t handle) override;
    PvResult getSubentMaterial(PvDbSubentType type, int index, std::uint64_t& handle) override;
    PvResult setMaterial(std::uint64_t handle) override;
    PvResult setMaterialMapper(const PvGeMatrix3d& matrix, std::uint8_t projection, std::uint8_t tiling,
                               std::uint8_t autoTransform) override;
    PvResult setFacesDoubleSided(bool doubleSided) override;
    bool explode(PvDbEntityPtrArray& pieces) override;
    PvResult getPerimeter(double& length) override;
    PvResult getGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) override;
    PvResult getSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvArray<PvDbObjectId>& ids,
                                      PvArray<PvDbFullSubentPath>& paths) override;
    PvResult convertSubentToEntity(const PvDbSubentId& id, PvDbEntityPtr& entity) override;
    bool getEdgeCurves(PvArray<std::shared_ptr<PvGeCurve3d>>& curves) override;
    PvResult getNurbSurface(PvGeNurbSurface& surface) override;
    bool hasFaces() override;
    PvResult setSubentMaterialMapper(PvDbSubentType type, int index, const PvGeMatrix3d& matrix,
                                     std::uint8_t projection, std::uint8_t tiling, std::uint8_t autoTransform) override;
    PvResult getSubentMaterialMapper(PvDbSubentType type, int index, PvGeMatrix3d& matrix, std::uint8_t& projection,
                                     std::uint8_t& tiling, std::uint8_t& autoTransform) override;

    PvModelerGeometryOnDemand() = default;

private:
    /// The call on the model built from the bytes, or the other answer when none can be built.
    template <class Call, class Otherwise>
    auto onRealModeler(Call call, Otherwise otherwise);
    /// The model built from the bytes, now in the owner's place; null when none can be built.
    PvModelerGeometryPtr realModeler();

    PvModelerGeometryPtr* m_owner = nullptr;
    bool m_standardForm = true;
};
