/// A database with the tables that entities need, and the simplest entities that can fill it.
#pragma once

#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <initializer_list>

class PvDb3dPolyline;

/// A straight line in any role.
class TestSegment : public PvDbEntity
{
    PV_DECLARE_CLASS(TestSegment, PvDbEntity);

    TestSegment() = default;
    TestSegment(const PvGePoint3d& start, const PvGePoint3d& end, PvDbEntityRole role = PvDbEntityRole::Ordinary)
        : points{start, end}, m_role(role)
    {}

    PvDbEntityRole role() const override { return m_role; }
    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;

    std::array<PvGePoint3d, 2> points;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    PvDbEntityRole m_role = PvDbEntityRole::Ordinary;
};

/// From (x, 0) to (x + 1, 0).
PvSmartPtr<TestSegment> segmentAt(double x, PvDbEntityRole role = PvDbEntityRole::Ordinary);
/// A simple 3D polyline through the points.
PvSmartPtr<PvDb3dPolyline> polyline3d(std::initializer_list<PvGePoint3d> points, bool closed = false);

/// Has the block, layer, linetype and application tables, the two spaces, layer "0" and the standard linetypes.
class TestDrawing : public TestDatabase
{
public:
    TestDrawing() { addTablesTo(*this); }
    /// Does nothing if they are there.
    static void addTablesTo(TestDatabase& drawing);

    PvDbBlockTableRecordPtr modelSpace() const;
    PvDbBlockTableRecordPtr addBlock(const PvString& name);
};

/// A default record of that name in the table with that id.
PvDbObjectId addRecord(PvDbObjectId tableId, const PvString& name);

/// Has a resident object read groups that are separated by bars: "8|Walls|62|1".
void readDxf(PvDbObject& object, const std::string& groups, DwgVersion version = DwgVersion::R2013);
/// Through the bits of a file of that version, all of which must be read.
void copyThroughDwg(const PvDbObject& from, PvDbObject& to, DwgVersion version);
/// The same through a chain of DXF groups.
void copyThroughDxf(const PvDbObject& from, PvDbObject& to, DwgVersion version);
/// As if the object had just been read from a DWG file of that version.
void composeAgain(PvDbObject& object, DwgVersion version);

/// Gives the entity a value other than the default for each common property, adding the tables it needs.
void fillEntity(PvDbEntity& entity, TestDatabase& drawing);
/// What the drawable draws through a vectorizer of the database's context.
std::vector<RecordedPrimitive> recordDrawing(PvDbDatabase* database, const PvGiDrawable& drawable);
