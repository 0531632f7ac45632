#include "tests/app/convert/GeneratedDrawing.h"

#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvEntityContainer.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbBinaryDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/loading/PvDbLoadCompletion.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/DwgVersion.h"
#include "kernel/runtime/PvScopeExit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

std::string dxfFile(const std::string& blocks, const std::string& entities, const std::string& tables)
{
    std::string text = "0|SECTION|2|HEADER|9|$ACADVER|1|AC1015|9|$HANDSEED|5|FFFF|0|ENDSEC|";
    if (!tables.empty())
        text += "0|SECTION|2|TABLES|" + tables + "0|ENDSEC|";
    if (!blocks.empty())
        text += "0|SECTION|2|BLOCKS|" + blocks + "0|ENDSEC|";
    text += "0|SECTION|2|ENTITIES|" + entities + "0|ENDSEC|0|EOF|";
    std::replace(text.begin(), text.end(), '|', '\n');
    return text;
}

std::string block(const std::string& name, const std::string& entities)
{
    return "0|BLOCK|8|0|100|AcDbEntity|100|AcDbBlockBegin|2|" + name + "|70|0|10|0|20|0|30|0|3|" + name + "|" +
           entities + "0|ENDBLK|8|0|100|AcDbEntity|100|AcDbBlockEnd|";
}

std::string insert(const std::string& name, const std::string& scale)
{
    return "0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|" + name + "|10|0|20|0|30|0|41|" + scale + "|42|" +
           scale + "|43|" + scale + "|";
}

std::string perspectiveViewFromAbove(int side)
{
    // The first bit of the view mode, group 71.
    constexpr int kPerspective = 1;
    const double middle = (side - 1) / 2.0;
    return groups(0, "TABLE", 2, "VPORT", 70, 1, 0, "VPORT", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbViewportTableRecord", 2, "*ACTIVE", 70, 0, 10, 0, 20, 0, 11, 1, 21, 1, 12, middle, 22, middle,
                  16, 0, 26, 0, 36, 1, 17, 0, 27, 0, 37, 0, 40, side, 41, 1, 42, 50, 71, kPerspective, 0, "ENDTAB");
}

std::string insert(const std::string& name, const Placement& placement)
{
    std::ostringstream groups;
    groups.precision(17);
    groups << "0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|" << name << "|10|" << placement.x << "|20|"
           << placement.y << "|30|" << placement.z << "|41|" << placement.xScale << "|42|" << placement.yScale
           << "|43|1|50|" << placement.rotation << "|";
    return groups.str();
}

std::string sheetViewport(int number, double x, double width, double lookAtX, double lookAtY, double twist)
{
    // Group 90: on, the UCS icon at the origin, an adaptive grid.
    constexpr int kStatus = 0x8000 | 0x20 | 0x40 | 0x80000;
    const double height = width / 2;
    return groups(0, "VIEWPORT", 8, 0, 67, 1, 100, "AcDbEntity", 100, "AcDbViewport", 10, x, 20, height / 2, 30, 0, 40,
                  width, 41, height, 68, number, 69, number, 12, 0, 22, 0, 16, 0, 26, 0, 36, 1, 17, lookAtX, 27,
                  lookAtY, 37, 0, 45, height, 51, twist, 90, kStatus);
}

std::string binaryDxf(const std::string& text)
{
    const auto source = PvDbDxfFileFiler::open(text);
    source->setVersion(DwgVersion::R2000);
    PvDbBinaryDxfFiler binary;
    binary.setVersion(DwgVersion::R2000);
    while (source->tell() < source->contents().size())
        binary.copyItem(*source);
    return std::string(binary.contents());
}

Ink inkOf(const LoadedPicture& picture)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    Ink ink{picture.width(), -1, picture.height(), -1};
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == kWhite)
                continue;
            ink = {std::min(ink.left, x), std::max(ink.right, x), std::min(ink.top, y), std::max(ink.bottom, y)};
        }
    }
    return ink;
}

double shareOfInkNear(const LoadedPicture& picture, const LoadedPicture& other, bool isMirrored, int reach)
{
    constexpr std::uint32_t kWhite = 0xFFFFFF;
    const auto isInk = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < other.width() && y < other.height() &&
               other.pixel(isMirrored ? other.width() - 1 - x : x, y) != kWhite;
    };
    const auto isNear = [&](int x, int y) {
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                if (isInk(x + dx, y + dy))
                    return true;
            }
        }
        return false;
    };
    int ink = 0, near = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) == kWhite)
                continue;
            ++ink;
            near += isNear(x, y) ? 1 : 0;
        }
    }
    return ink == 0 ? 1.0 : double(near) / ink;
}

namespace {

/// The DXF names of the entities that R12 files have records for.
const std::set<std::u16string_view> kR12DxfRecords = {
    u"LINE",   u"POINT",  u"CIRCLE",   u"ARC",    u"TRACE",  u"SOLID",  u"TEXT",     u"SHAPE",    u"INSERT",
    u"ATTDEF", u"ATTRIB", u"POLYLINE", u"VERTEX", u"SEQEND", u"3DFACE", u"VIEWPORT", u"DIMENSION"};

} // namespace

void forEachEntity(PvDbDatabase& drawing, const std::function<void(PvDbEntity&)>& visit)
{
    const auto blocks = drawing.getBlockTableId().safeOpenObject<PvDbBlockTable>();
    for (const PvDbObjectId blockId : blocks->recordIds()) {
        const auto block = blockId.openObject<PvDbBlockTableRecord>();
        if (!block)
            continue;
        for (const PvSmartPtr<PvDbEntity>& entity : block->entities(PvDbOpenMode::Write)) {
            visit(*entity);
            const PvEntityContainer* owned = entity->entityContainer();
            if (!owned)
                continue;
            for (PvDbObjectIterator parts = owned->newIterator(); !parts.done(); parts.step()) {
                if (const PvDbEntityPtr part = parts.entity(PvDbOpenMode::Write))
                    visit(*part);
            }
        }
    }
}

void explodeInModel(PvDbDatabase& drawing, const std::function<bool(const PvDbEntity&)>& isExploded)
{
    const auto model = drawing.getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    std::vector<PvDbEntityPtr> exploded;
    for (const PvDbEntityPtr& entity : model->entities(PvDbOpenMode::Write)) {
        if (isExploded(*entity))
            exploded.push_back(entity);
    }
    for (const PvDbEntityPtr& entity : exploded) {
        PvDbEntityPtrArray pieces;
        ASSERT_EQ(entity->explode(pieces), PvResult::Ok);
        for (const PvDbEntityPtr& piece : pieces)
            model->appendEntity(piece);
        entity->erase();
    }
}

namespace {

/// The record, with its extended data, written by `write` and read back in its place by `read`. What a viewport's
/// record of the version has no room for, as its view, aids and frozen layers up to R14, a save puts into that data
/// and a load takes back from it.
void refile(PvDbEntity& entity, const PvDbConversion& conversion, const std::function<void()>& write,
            const std::function<void()>& read)
{
    const bool isViewport = pvCast<PvDbViewport>(&entity);
    PvDbStub& stub = *entity.objectId().stub();
    if (isViewport) {
        entity.decomposeForSave(conversion);
        // The conversion's pass mark, which a DXF file's claim on the record takes for its own.
        stub.set(PvDbStub::Flag::Visited, false);
    }
    write();
    read();
    if (isViewport) {
        // As a save leaves it, and as a load finds it: yet to be composed.
        stub.set(PvDbStub::Flag::Visited, false);
        stub.set(PvDbStub::Flag::Composed, false);
        entity.composeForLoad(conversion);
    }
}

/// As a load reads them: what an entity builds from its fields when they change, it leaves as the file gave it.
void refileEach(PvDbDatabase& drawing, const std::function<void(PvDbEntity&)>& refileOne)
{
    const bool wasLoading = drawing.file().isLoading;
    drawing.file().isLoading = true;
    const PvScopeExit restore([&] { drawing.file().isLoading = wasLoading; });
    forEachEntity(drawing, refileOne);
}

} // namespace

void refileThroughDwg(PvDbDatabase& drawing, DwgVersion version)
{
    refileEach(drawing, [&](PvDbEntity& entity) {
        PvBinaryData bytes;
        PvDwgStream stream;
        stream.setDatabase(&drawing);
        stream.setVersion(version);
        stream.attachForWriting(bytes);
        std::uint64_t end = 0;
        refile(
            entity, {PvDbFileType::Dwg, version},
            [&] {
                entity.dwgOut(stream);
                end = stream.tell();
            },
            [&] {
                stream.seek(0);
                entity.dwgIn(stream);
                EXPECT_EQ(stream.tell(), end) << PvString(entity.rxClass()->name()).toUtf8();
            });
    });
}

namespace {

/// Each object for which `isRefiled` holds, open for write, as a load reads it.
void forEachObject(PvDbDatabase& drawing, const std::function<bool(const PvDbObject&)>& isRefiled,
                   const std::function<void(PvDbObject&)>& refileOne)
{
    const bool wasLoading = drawing.file().isLoading;
    drawing.file().isLoading = true;
    const PvScopeExit restore([&] { drawing.file().isLoading = wasLoading; });
    for (PvDbStub* stub : drawing.stubs().inHandleOrder()) {
        const PvDbObjectPtr object = PvDbObjectId(stub).openObject(PvDbOpenMode::Write);
        if (object && isRefiled(*object))
            refileOne(*object);
    }
}

} // namespace

void refileObjectsThroughDwg(PvDbDatabase& drawing, DwgVersion version,
                             const std::function<bool(const PvDbObject&)>& isRefiled)
{
    forEachObject(drawing, isRefiled, [&](PvDbObject& object) {
        PvBinaryData bytes;
        PvDwgStream stream;
        stream.setDatabase(&drawing);
        stream.setVersion(version);
        stream.attachForWriting(bytes);
        object.dwgOut(stream);
        const std::uint64_t end = stream.tell();
        stream.seek(0);
        object.dwgIn(stream);
        EXPECT_EQ(stream.tell(), end) << PvString(object.rxClass()->name()).toUtf8();
    });
}

void refileObjectsThroughDxf(PvDbDatabase& drawing, DwgVersion version,
                             const std::function<bool(const PvDbObject&)>& isRefiled)
{
    forEachObject(drawing, isRefiled, [&](PvDbObject& object) {
        object.markUnmodified();
        readDxfRecord(object, dxfRecordOf(object, version), version);
    });
}

void refileLayoutsThroughDwg(PvDbDatabase& drawing, DwgVersion version)
{
    const bool wasLoading = drawing.file().isLoading;
    drawing.file().isLoading = true;
    const PvScopeExit restore([&] { drawing.file().isLoading = wasLoading; });
    for (const PvDbObjectId layoutId : pvDbLayoutsInTabOrder(drawing)) {
        const auto layout = layoutId.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write);
        PvBinaryData bytes;
        PvDwgStream stream;
        stream.setDatabase(&drawing);
        stream.setVersion(version);
        stream.attachForWriting(bytes);
        layout->dwgOut(stream);
        const std::uint64_t end = stream.tell();
        stream.seek(0);
        layout->dwgIn(stream);
        EXPECT_EQ(stream.tell(), end) << layout->getLayoutName().toUtf8();
    }
}

bool hasDxfRecordIn(const PvDbEntity& entity, DwgVersion version)
{
    return version > DwgVersion::R12 || kR12DxfRecords.contains(entity.rxClass()->dxfName());
}

std::string dxfRecordOf(const PvDbObject& object, DwgVersion version)
{
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(object.database());
    filer.setVersion(version);
    // A file claims each object once, and its pass starts with none claimed: a save's conversion leaves its own pass
    // marks, which the claim took for an earlier one and so wrote nothing. The next file may claim it again.
    PvDbStub& stub = *object.objectId().stub();
    stub.set(PvDbStub::Flag::Visited, false);
    // Its own record alone: the entities that it owns follow as records of their own.
    object.PvDbObject::dxfOut(filer);
    stub.set(PvDbStub::Flag::Visited, false);
    return std::string(filer.contents());
}

void readDxfRecord(PvDbObject& object, const std::string& record, DwgVersion version)
{
    PvDbAsciiDxfFiler filer(record + "  0\nEOF\n");
    filer.setDatabase(object.database());
    filer.setVersion(version);
    ASSERT_EQ(filer.nextItem(), 0);
    filer.readString();
    object.dxfIn(filer);
}

void refileThroughDxf(PvDbDatabase& drawing, DwgVersion version)
{
    refileEach(drawing, [&](PvDbEntity& entity) {
        if (!hasDxfRecordIn(entity, version))
            return;
        std::string record;
        refile(
            entity, {PvDbFileType::Dxf, version},
            [&] {
                // A file writes what is closed, as a load or a save's conversion leaves it.
                entity.markUnmodified();
                record = dxfRecordOf(entity, version);
            },
            [&] { readDxfRecord(entity, record, version); });
    });
}

void finishLoadOfWhatWasSaved(PvDbDatabase& drawing, bool wasDxf)
{
    drawing.file().isLoading = true;
    for (PvDbStub& stub : drawing.stubs())
        stub.set(PvDbStub::Flag::Composed, false);
    drawing.file().loadedVersion = drawing.file().contentVersion;
    pvDbFinishLoad(drawing, wasDxf ? PvDbLoaderKind::Dxf : PvDbLoaderKind::Dwg);
    drawing.file().isLoading = false;
}

PictureInk modelPicture(PvDbDatabase& drawing, int side)
{
    ConversionOptions options;
    options.size = {side, side};
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    return PictureInk::of(*renderCurrentLayout(drawing, options));
}

PvSmartPtr<PvGiRasterImage> firstSheetPicture(PvDbDatabase& drawing, int side, PvStringView device)
{
    ConversionOptions options;
    options.size = {side, side};
    options.deviceModule = PvString(device);
    prepareLayoutForExport(drawing, pvDbFindLayoutNamed(drawing, u"Layout1"), options);
    return renderCurrentLayout(drawing, options);
}

void expectAlikeThroughEachDwgVersion(PvDbHostAppServices& host, const std::filesystem::path& file,
                                      const PictureInk& fromDxf, int side, double likeness, std::string_view name)
{
    for (const DwgVersion version : kDwgObjectVersions) {
        SCOPED_TRACE(testing::Message() << name << " in version " << static_cast<int>(version));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        refileThroughDwg(*drawing, version);
        const PictureInk fromDwg = modelPicture(*drawing, side);
        ASSERT_EQ(fromDwg.width, fromDxf.width);
        ASSERT_EQ(fromDwg.height, fromDxf.height);
        EXPECT_GE(fromDwg.likeness(fromDxf), likeness);
    }
}
