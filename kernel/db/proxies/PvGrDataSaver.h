/// The recorders of proxy graphics: what an entity draws into one becomes the stream that PvDbProxyGraphics plays.
#pragma once

#include "kernel/db/PvDbDatabase.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"

#include <memory>
#include <optional>

/// Before each primitive a record is written for each trait that was set to a new value since the last one written,
/// the first time for each trait that was set at all; a selection
/// marker is written as it is set. Polylines with a normal, texts and lightweight polylines take the records that
/// the version knows; ellipses and splines, which have none, are written as polylines through their points, and a
/// lightweight polyline that the version cannot hold as its lines and arcs.
class PvGrDataSaver : public PvGiNullDraw
{
public:
    /// The version is that of the file that the records are for; layers, linetypes, plot styles and materials are
    /// written as the database numbers them.
    PvGrDataSaver(PvDbDatabase* database, DwgVersion version);

    PvGiRegenType regenType() const override { return PvGiRegenType::ProxyGraphics; }

    /// The header, total size and record count, then the records.
    PvBinaryData finish() const;
    std::int32_t recordCount() const { return m_recordCount; }

    void setExtents(const PvGeExtents3d& extents) override;
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, PvGiMarker baseMarker) override;
    void polygon(std::span<const PvGePoint3d> points) override;
    void pline(const PvGiPolyline& polyline, std::size_t firstSegment, std::size_t segmentCount) override;
    void worldLine(const PvGePoint3d& start, const PvGePoint3d& end) override;
    void xline(const PvGePoint3d& first, const PvGePoint3d& second) override;
    void ray(const PvGePoint3d& base, const PvGePoint3d& through) override;
    void circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) override;
    void circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third) override;
    void circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                     const PvGeVector3d& startVector, double sweepAngle, PvGiArcType type) override;
    void circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                     PvGiArcType type) override;
    void ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints, PvGiArcType type) override;
    void nurbs(const PvGeNurbCurve3d& curve) override;
    void mesh(const PvGiMesh& mesh) override;
    void shell(const PvGiShell& shell) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction, double height,
              double widthFactor, double obliquingAngle, PvStringView characters) override;
    void draw(const PvGiDrawable& drawable) override;
    void pushModelTransform(const PvGeMatrix3d& transform) override;
    void popModelTransform() override;
    void pushClipBoundary(const PvGiClipBoundary& boundary) override;
    void popClipBoundary() override;
    void setSelectionMarker(PvGiMarker marker) override;

protected:
    /// What the recorded coordinates are taken by: the identity here.
    virtual PvGeMatrix3d recordedTransform() const { return {}; }
    /// The model transform as the stream is to push it; nothing when it is taken into the coordinates instead.
    virtual std::optional<PvGeMatrix3d> transformToPush(const PvGeMatrix3d& transform) { return transform; }
    /// Whether the stream is to pop a transform: not where the push was taken into the coordinates.
    virtual bool popsTransform() { return true; }

    DwgVersion version() const { return m_version; }

private:
    class Record;

    PvGePoint3d place(const PvGePoint3d& point) const;
    PvGeVector3d turn(const PvGeVector3d& vector) const;
    double scaled(double length) const;
    PvArray<PvGePoint3d> placed(std::span<const PvGePoint3d> points) const;

    /// The records of the traits that changed since the last primitive.
    void writeTraits();
    void writeMesh(const PvGiMesh* mesh, const PvGiShell* shell);
    void writeLayerList(Record& record, std::span<PvDbStub* const> ids, PvDbObjectId tableId) const;
    std::int32_t tablePosition(PvDbObjectId tableId, PvDbStub* record) const;
    std::int32_t plotStylePosition(PvDbStub* plotStyle) const;
    /// The lines and arcs of a lightweight polyline, for a version that has no record of it.
    void writePlineSegments(const PvGiPolyline& polyline, std::size_t first, std::size_t end);
    void add(const Record& record);

    PvDbDatabase* m_database;
    DwgVersion m_version;
    PvBinaryData m_records;
    std::int32_t m_recordCount = 0;
    /// The traits as the records have set them. It starts with values that nothing sets, so that the traits that the
    /// player is given stay as they are until a drawing sets one.
    PvGiSubEntityTraitsData m_written;
};

/// Takes every coordinate by its matrix before it is written. A model transform is pushed as it looks after the
/// matrix, so that what lies within it comes out where the matrix takes it.
class PvGrDataTransformer : public PvGrDataSaver
{
public:
    /// The matrix must be invertible.
    PvGrDataTransformer(PvDbDatabase* database, DwgVersion version, const PvGeMatrix3d& matrix);

protected:
    PvGeMatrix3d recordedTransform() const override { return m_matrix; }
    std::optional<PvGeMatrix3d> transformToPush(const PvGeMatrix3d& transform) override;

private:
    PvGeMatrix3d m_matrix;
    PvGeMatrix3d m_inverse;
};

/// For files up to R14: no records of model transforms. A pushed transform is taken into the coordinates of what
/// follows until it is popped.
class PvGrDataSaverR14 : public PvGrDataTransformer
{
public:
    PvGrDataSaverR14(PvDbDatabase* database, DwgVersion version, const PvGeMatrix3d& matrix);

protected:
    PvGeMatrix3d recordedTransform() const override { return m_current; }
    std::optional<PvGeMatrix3d> transformToPush(const PvGeMatrix3d& transform) override;
    bool popsTransform() override;

private:
    PvGeMatrix3d m_current;
    PvArray<PvGeMatrix3d> m_stack;
};

/// The recorder that a proxy of the database's kind of file takes for a transform: the R14 one for drawings first
/// saved up to R14, the transforming one otherwise.
std::unique_ptr<PvGrDataSaver> pvDbProxyGraphicsRecorder(PvDbDatabase& database, const PvGeMatrix3d& matrix);
