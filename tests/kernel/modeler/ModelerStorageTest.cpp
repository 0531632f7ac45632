#include "kernel/db/datastorage/PvDbDataStorage.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

/// The model of the data storage's stream for the handle, which leaves the storage; none when there is none.
std::unique_ptr<ACIS::File> storedModel(PvDbDatabase& drawing, PvDbHandle handle)
{
    const PvSmartPtr<PvStreamBuf> stream = drawing.feature<PvDbDataStorage>().takeStream(handle);
    if (!stream)
        return nullptr;
    stream->rewind();
    auto model = std::make_unique<ACIS::File>();
    model->read(stream->readBytes(stream->remaining()));
    return model;
}

/// A drawing with the modeler loaded, and a box of 1 by 2 by 3 written as SAT.
class ModelerStorage : public testing::Test
{
protected:
    ModelerStorage()
    {
        box.makeBox(1, 2, 3);
        sat = box.write(ACIS::TypeVersion::kSat);
    }

    TestDatabase drawing;
    const PvSmartPtr<PvRxModule> modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);
    ACIS::File box;
    std::vector<std::uint8_t> sat;
};

TEST_F(ModelerStorage, A2013FileTakesEachModelIntoItsDataStorageAsSab)
{
    struct Case {
        const char* what;
        DwgVersion version;
        std::function<void(const PvDbEntity&, DwgVersion)> save;
        bool stored;
    };
    const auto dwg = [](const PvDbEntity& entity, DwgVersion version) {
        PvBinaryData bytes;
        PvDwgStream filer;
        filer.attachForWriting(bytes);
        filer.setVersion(version);
        entity.dwgOut(filer);
    };
    const auto dxf = [](const PvDbEntity& entity, DwgVersion version) {
        PvDbAsciiDxfFiler filer;
        filer.setVersion(version);
        entity.dxfOut(filer);
    };
    const Case cases[] = {
        {"DWG 2013", DwgVersion::R2013Beta, dwg, true},
        {"DXF 2013", DwgVersion::R2013Beta, dxf, true},
        {"DWG 2010", DwgVersion::R2010, dwg, false},
        {"DXF 2010", DwgVersion::R2010, dxf, false},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const auto solid = pvCreate<PvDb3dSolid>();
        drawing.database->addPvDbObject(solid.get());
        PvFlatMemStream text(std::span<const std::uint8_t>(sat.data(), sat.size()));
        ASSERT_EQ(solid->acisIn(text), PvResult::Ok);
        // A file writes what is closed, as a load leaves it.
        solid->markUnmodified();
        // Saved twice, as a writer may write a record twice: the storage keeps one stream.
        one.save(*solid, one.version);
        one.save(*solid, one.version);
        const std::unique_ptr<ACIS::File> stored = storedModel(*drawing.database, solid->handle());
        EXPECT_EQ(stored != nullptr, one.stored);
        if (!stored)
            continue;
        EXPECT_EQ(ACIS::TypeVersion::form(stored->typeVersion()), ACIS::TypeVersion::kSab);
        EXPECT_EQ(stored->version(), box.version());
        EXPECT_EQ(stored->faces().size(), 6u);
        EXPECT_EQ(storedModel(*drawing.database, solid->handle()), nullptr);
    }
}

/// A file's record keeps SAB without a count, and other fields after it: a solid whose model is built, as drawing or
/// saving it builds it, reads its own record of each version that files SAB back to the record's end, model and
/// history link alike.
TEST_F(ModelerStorage, ABuiltModelReadsItsSabRecordToTheRecordsEnd)
{
    for (const DwgVersion version : {DwgVersion::R2004, DwgVersion::R2007, DwgVersion::R2010}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto solid = pvCreate<PvDb3dSolid>();
        drawing.database->addPvDbObject(solid.get());
        PvFlatMemStream text(std::span<const std::uint8_t>(sat.data(), sat.size()));
        ASSERT_EQ(solid->acisIn(text), PvResult::Ok);
        PvBinaryData bytes;
        PvDwgStream filer;
        filer.setDatabase(drawing.database.get());
        filer.setVersion(version);
        filer.attachForWriting(bytes);
        // The first write builds the model, which the placeholder of the text's bytes needs for SAB.
        solid->writeDwgFields(filer);
        filer.seek(0);
        solid->writeDwgFields(filer);
        const std::uint64_t end = filer.tell();
        filer.seek(0);
        solid->readDwgFields(filer);
        EXPECT_EQ(filer.tell(), end);
        PvDbEntityPtrArray faces;
        EXPECT_EQ(solid->explode(faces), PvResult::Ok);
        EXPECT_EQ(faces.size(), 6u);
    }
}

} // namespace
