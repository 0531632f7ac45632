/// Where a drawing lies on the earth: a point of the drawing paired with a geographic point, and a mesh of point
/// pairs between the two.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <array>
#include <cstdint>
#include <vector>

/// Files keep it in one of three layouts, by their version: 1 up to the 2007 format, with part of its data in a
/// block of its own; 2 from the 2010 format; 3 from the 2013 format, which cuts a long coordinate-system text into
/// pieces in DXF. Nothing else in the system reads its values.
class PvDbGeoData : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbGeoData, PvDbObject);

public:
    using Triangle = std::array<std::int32_t, 3>;

    struct Fields {
        PvDbObjectId relatedObjectId;
        std::int16_t kindCode = 1;
        PvGePoint3d drawingPoint;
        /// x the longitude, y the latitude.
        PvGePoint3d geoPoint{-122.394, 37.795, 1.0};
        double firstUnitScale = 1.0;
        std::int32_t firstUnits = 6;
        double secondUnitScale = 1.0;
        std::int32_t secondUnits = 6;
        PvGeVector3d upVector{0, 0, 1};
        PvGeVector2d northVector{0, 1};
        std::int32_t scaleMethod = 3;
        double scaleValue = 1.0;
        bool correctionFlag = false;
        double elevationValue = 0.0;
        double radiusValue = 0.0;
        /// The coordinate system, of any length.
        PvString definitionText;
        PvString geoRssText;
        PvString fromTag;
        PvString toTag;
        PvString coverageTag;
    };
    /// Entry i of the source points pairs with entry i of the target points.
    struct Mesh {
        std::vector<PvGePoint2d> sourcePoints;
        std::vector<PvGePoint2d> targetPoints;
        std::vector<Triangle> triangles;
    };

    /// The GeoRSS text names the geographic point; it is not kept in step with it afterwards.
    PvDbGeoData();

    const Fields& placement() const { return checked(m_fields); }
    void setPlacement(const Fields& fields);
    const Mesh& mesh() const { return checked(m_mesh); }
    /// InvalidInput unless there are as many target points as source points.
    void setMesh(Mesh mesh);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    void readDwgMesh(PvDbDwgFiler& filer);
    void writeDwgMesh(PvDbDwgFiler& filer) const;
    void readDxfVersion1(PvDbDxfFiler& filer);
    void readDxfVersion2(PvDbDxfFiler& filer);
    void writeDxfVersion1(PvDbDxfFiler& filer) const;
    void writeDxfVersion2(PvDbDxfFiler& filer, int layout) const;
    /// The unsigned angle from (0, 1) to the north vector, which version 1 keeps in its place.
    double northAngle() const;

    Fields m_fields;
    Mesh m_mesh;
};
