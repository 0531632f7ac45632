/// The user coordinate system that views, viewports and layouts carry.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

class PvDbDwgFiler;
class PvDbDxfFiler;

/// The side of its base UCS that an orthographic UCS lies in. Files store these numbers, and may hold others.
enum class PvDbOrthographicView : std::int16_t { None, Top, Bottom, Front, Back, Left, Right };

/// Each of the two has its own current UCS, base UCS and orthographic origins in the header.
enum class PvDbSpace { Model, Paper };

struct PvUcsAxes {
    PvGePoint3d origin;
    PvGeVector3d xAxis = PvGeVector3d::kXAxis;
    PvGeVector3d yAxis = PvGeVector3d::kYAxis;

    bool operator==(const PvUcsAxes&) const = default;
};

struct PvUCSInfo {
    /// The decimals with which DXF keeps a UCS, whatever the file's own precision.
    static constexpr int kDxfPrecision = 16;

    PvUcsAxes axes;
    PvDbOrthographicView orthoUcsType = PvDbOrthographicView::None;
    double elevation = 0;
    /// What an orthographic UCS is relative to; null for the world.
    PvDbObjectId baseUcsId;
    /// The UCS table record that this one was taken from.
    PvDbObjectId namedUcsId;

    /// These three answer this UCS with other axes and the same elevation. Axes are normalised, and throw InvalidAxis
    /// unless they are perpendicular.
    [[nodiscard]] PvUCSInfo withAxes(const PvUcsAxes& newAxes) const;
    [[nodiscard]] PvUCSInfo withRecord(PvDbObjectId ucsRecordId) const;
    [[nodiscard]] PvUCSInfo withOrthographic(PvDbOrthographicView type, const PvDbDatabase* database,
                                             PvDbSpace space) const;

    /// The type if it is relative to the space's present base UCS (the world, without a database), otherwise None.
    PvDbOrthographicView orthographicIn(const PvDbDatabase* database, PvDbSpace space) const;
    /// Makes this the header's current UCS and elevation of a space. False when the UCS was already so.
    bool makeCurrent(PvDbDatabase& database, PvDbSpace space) const;

    /// Axes, elevation, type, named UCS and base UCS: the order of views and viewports.
    void readDwgFields(PvDbDwgFiler& filer);
    void writeDwgFields(PvDbDwgFiler& filer) const;
    /// Takes 110, 111, 112, 79, 146, 345 and 346. False, having read nothing, for another group.
    bool readDxfGroup(PvDbDxfFiler& filer, int code);
    /// 110, 111 and 112, in full precision.
    void writeDxfAxes(PvDbDxfFiler& filer) const;
};

/// The origin that the header keeps for one side of the world in a space (UCSORGTOP, PUCSORGLEFT and so on). Throws
/// InvalidInput for a type that names no side.
PvGePoint3d pvDbUcsOriginOfView(const PvDbDatabase& database, PvDbSpace space, PvDbOrthographicView type);
/// The axes of one side of a base UCS, at the same origin. Throws InvalidInput for a type that names no side.
PvUcsAxes pvDbOrthoUcsAxes(PvDbOrthographicView type, const PvUcsAxes& base);
/// The same for the base UCS of a space, at the origin that is kept for that side. Throws NoDatabase.
PvUcsAxes pvDbOrthoUcs(const PvDbDatabase* database, PvDbSpace space, PvDbOrthographicView type);
