/// The multiline: parallel element lines along a run of vertices, placed and coloured by a multiline style.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/runtime/PvFlags.h"

#include <limits>

class PvDbMlineStyle;

/// The style gives each element its offset, colour and linetype; the entity keeps, per vertex and per element, where
/// the element's line lies and where it breaks.
///
/// - PvDbMline.cpp: the data, the derived vertex geometry, filing, transformation and audit;
/// - PvDbMlineDraw.cpp: drawing, which explode and saving for R12 go through too.
class PvDbMline : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbMline, PvDbEntity);

    enum class Justification : std::uint8_t { Top = 0, Zero = 1, Bottom = 2 };

    enum class Flag : std::uint16_t {
        /// Recomputed whenever the entity is written.
        HasVertices = 0x1,
        Closed = 0x2,
        SuppressStartCaps = 0x4,
        SuppressEndCaps = 0x8,
        /// Only files set it: explode then leaves out the caps and the interior joint lines.
        ExplodeWithoutCapsAndJoints = 0x8000,
    };

    struct ElementParams {
        /// The area-fill parameters, which nothing here interprets.
        PvArray<double> fillParams;
        /// The distance along the vertex's miter to the element's line, then distances along the vertex's direction
        /// that alternate between the starts and the ends of the visible pieces on the segment from this vertex.
        PvArray<double> segParams;

        bool operator==(const ElementParams&) const = default;
    };

    struct Vertex {
        PvGePoint3d position;
        /// The unit vector of the segment that starts here.
        PvGeVector3d direction;
        /// The unit vector along which the element lines are offset at this vertex.
        PvGeVector3d miter;
        /// One per element; empty until the geometry is computed.
        PvArray<ElementParams> elementParams;

        bool operator==(const Vertex&) const = default;
    };

    double scale() const { return checked(m_scale); }
    void setScale(double scale);
    Justification justification() const { return checked(m_justification); }
    void setJustification(Justification justification);
    const PvGePoint3d& basePoint() const { return checked(m_basePoint); }
    const PvGeVector3d& normal() const { return checked(m_normal); }
    void setNormal(const PvGeVector3d& normal);
    PvFlags<Flag> flags() const { return checked(m_flags); }
    void setFlags(PvFlags<Flag> flags);
    bool isClosed() const { return flags().has(Flag::Closed); }
    std::size_t numElements() const { return checked(m_numElements); }
    std::span<const Vertex> vertices() const { return checked(m_vertices); }
    /// Its direction, miter and element parameters follow when the geometry is next computed.
    void appendVertex(const PvGePoint3d& position);
    /// Replaces every vertex as given, element parameters included; the caller keeps them consistent.
    void setVertices(PvArray<Vertex> vertices);
    PvDbObjectId styleId() const { return checked(m_styleId); }
    /// The new style's elements replace the vertices' element parameters when the geometry is next computed.
    void setStyle(PvDbObjectId styleId);

    /// Makes the directions, miters and element parameters consistent with the positions and the style.
    void updateGeometry();
    /// The style's offset that the justification puts on the vertices: 0, the largest or the smallest one.
    double justificationOffset() const;
    /// The style "Standard" of the drawing's multiline styles, or their first one without it.
    void setDefaultStyle();

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// A matrix that does not keep the shape gives CannotTransformByNonUniformScalingMatrix; a mirroring one makes
    /// the scale and every parameter negative.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// Each line piece becomes a line of two points; the fill is left out.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    void doAudit(PvDbAuditInfo& info) override;
    void doClose() override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    /// What `updateGeometry` computes, without storing it: drawing uses it when the style has changed since.
    PvArray<Vertex> computedVertices(const PvDbMlineStyle& style, std::size_t elementCount) const;
    double justificationOffsetFor(const PvDbMlineStyle& style) const;
    void resetJustificationOffset() { m_justificationOffset = kNotComputed; }
    bool needsGeometryOnClose() const;
    void drawWith(PvGiWorldDraw& draw, const PvDbMlineStyle& style, std::span<const Vertex> vertices) const;
    void reportMissingStyle(PvDbAuditInfo& info) const;
    PvFlags<Flag> flagsToWrite() const;

    static constexpr double kNotComputed = std::numeric_limits<double>::max();

    double m_justificationOffset = kNotComputed;
    double m_scale = 1.0;
    PvGePoint3d m_basePoint;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvFlags<Flag> m_flags;
    Justification m_justification = Justification::Zero;
    std::uint8_t m_numElements = 0;
    PvArray<Vertex> m_vertices;
    PvDbObjectId m_styleId;
};

using PvDbMlinePtr = PvSmartPtr<PvDbMline>;
