#include "tests/kernel/db/entities/TestEntities.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "tests/kernel/db/filers/DxfText.h"

PV_DEFINE_CLASS(TestSegment, .dxfName = u"SEGMENT");

void TestSegment::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_role = static_cast<PvDbEntityRole>(filer.readInt16());
    for (PvGePoint3d& point : points)
        point = filer.readPoint3d();
}

void TestSegment::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeInt16(static_cast<std::int16_t>(m_role));
    for (const PvGePoint3d& point : points)
        filer.writePoint3d(point);
}

bool TestSegment::doWorldDraw(PvGiWorldDraw& draw) const
{
    draw.geometry().polyline(points);
    return true;
}

PvResult TestSegment::doTransformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    for (PvGePoint3d& point : points)
        point.transformBy(matrix);
    return PvResult::Ok;
}

PvSmartPtr<TestSegment> segmentAt(double x, PvDbEntityRole role)
{
    return pvCreate<TestSegment>(PvGePoint3d(x, 0, 0), PvGePoint3d(x + 1, 0, 0), role);
}

PvSmartPtr<PvDb3dPolyline> polyline3d(std::initializer_list<PvGePoint3d> points, bool closed)
{
    auto polyline = pvCreate<PvDb3dPolyline>();
    for (const PvGePoint3d& point : points)
        polyline->appendVertexAt(point);
    polyline->setClosed(closed);
    return polyline;
}

PvDbObjectId addRecord(PvDbObjectId tableId, const PvString& name)
{
    const auto table = tableId.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    const auto record = pvCast<PvDbSymbolTableRecord>(table->recordClass()->create());
    record->setName(name);
    return table->add(record.get());
}

void TestDrawing::addTablesTo(TestDatabase& drawing)
{
    using enum PvDbWellKnown;
    PvDbDatabase& database = *drawing.database;
    const auto addTable = [&](PvDbWellKnown which, PvStringView className) {
        const bool isMissing = !database.storedId(which);
        if (isMissing)
            database.storeId(which,
                             database.addPvDbObject(pvCast<PvDbObject>(pvDbClassByName(className)->create()).get()));
        return isMissing;
    };

    if (addTable(RegAppTable, u"AcDbRegAppTable"))
        database.storeId(RegAppAcad, addRecord(database.getRegAppTableId(), u"ACAD"));
    if (addTable(LinetypeTable, u"AcDbLinetypeTable")) {
        database.storeId(LinetypeByLayer, addRecord(database.getLinetypeTableId(), u"ByLayer"));
        database.storeId(LinetypeByBlock, addRecord(database.getLinetypeTableId(), u"ByBlock"));
        database.storeId(LinetypeContinuous, addRecord(database.getLinetypeTableId(), u"Continuous"));
    }
    if (addTable(LayerTable, u"AcDbLayerTable"))
        database.storeId(LayerZero, addRecord(database.getLayerTableId(), u"0"));
    if (addTable(BlockTable, u"AcDbBlockTable")) {
        database.storeId(ModelSpace, addRecord(database.getBlockTableId(), u"*Model_Space"));
        database.storeId(PaperSpace, addRecord(database.getBlockTableId(), u"*Paper_Space"));
    }
}

PvDbBlockTableRecordPtr TestDrawing::modelSpace() const
{
    return database->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
}

PvDbBlockTableRecordPtr TestDrawing::addBlock(const PvString& name)
{
    return addRecord(database->getBlockTableId(), name).safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
}

void readDxf(PvDbObject& object, const std::string& groups, DwgVersion version)
{
    PvDbAsciiDxfFiler filer(dxfText("0|RECORD|" + groups + "|0|EOF"));
    filer.setDatabase(object.database());
    filer.setVersion(version);
    filer.nextItem();
    object.dxfIn(filer);
}

void copyThroughDwg(const PvDbObject& from, PvDbObject& to, DwgVersion version)
{
    PvBinaryData bytes;
    PvDwgStream filer;
    filer.setDatabase(from.database());
    filer.setVersion(version);
    filer.attachForWriting(bytes);
    from.writeDwgFields(filer);
    const std::uint64_t end = filer.tell();
    filer.seek(0);
    to.readDwgFields(filer);
    if (filer.tell() != end)
        throw PvError(PvResult::ObjectImproperlyRead);
}

void copyThroughDxf(const PvDbObject& from, PvDbObject& to, DwgVersion version)
{
    PvBagFiler filer(from.database());
    filer.setVersion(version);
    from.writeDxfFields(filer);
    PvBagFiler reading(from.database(), filer.head());
    reading.setVersion(version);
    reading.nextItem();
    reading.pushBackItem();
    to.readDxfFields(reading);
}

void composeAgain(PvDbObject& object, DwgVersion version)
{
    object.id()->set(PvDbStub::Flag::Composed, false);
    object.composeForLoad({.version = version});
}

void fillEntity(PvDbEntity& entity, TestDatabase& drawing)
{
    TestDrawing::addTablesTo(drawing);
    PvCmColor color = PvCmColor::fromRGB(10, 20, 30);
    color.setNames(u"Moss", u"Garden");
    entity.setColor(color);
    entity.setLayer(addRecord(drawing.database->getLayerTableId(), u"Walls"));
    entity.setLinetype(addRecord(drawing.database->getLinetypeTableId(), u"Dashed"));
    entity.setLinetypeScale(2.5);
    entity.setLineWeight(PvLineWeight::W050);
    entity.setTransparency(PvCmTransparency::fromAlpha(100));
    entity.setVisibility(PvDbVisibility::Invisible);
    entity.setPlotStyleName(PvGiPlotStyleNameType::ById, drawing.add());
    entity.setMaterial(drawing.add());
    entity.setVisualStyle(drawing.add());
    entity.setShadowFlags(2);
}

std::vector<RecordedPrimitive> recordDrawing(PvDbDatabase* database, const PvGiDrawable& drawable)
{
    PvGiContextForDbDatabase context(database);
    PvGiBaseVectorizer vectorizer;
    RecordingGeometry recording(&vectorizer);
    vectorizer.setGiContext(&context);
    vectorizer.output().setDestGeometry(recording);
    vectorizer.beginViewVectorization();
    vectorizer.draw(drawable);
    return recording.primitives;
}
