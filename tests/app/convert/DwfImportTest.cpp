#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "app/host/BuiltInModules.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/loading/PvDwfImporter.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvVariant.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// Draws one line into the drawing that it is given, or fails as told, and keeps the properties of its last import.
class FakeDwfImporter : public PvDwfImporter
{
    PV_DECLARE_CLASS(FakeDwfImporter, PvDwfImporter);

    PvRxDictionary& properties() override { return *m_properties; }
    Result import() override
    {
        lastProperties = m_properties;
        if (result == Result::Success) {
            const auto drawing = pvStrictCast<PvDbDatabase>(m_properties->getAt(u"Database"));
            const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            model->appendEntity(pvCreate<PvDbLine>(PvGePoint3d(0, 0, 0), PvGePoint3d(1, 1, 0)));
        }
        return result;
    }

    static inline Result result = Result::Success;
    static inline PvSmartPtr<PvRxDictionary> lastProperties;

private:
    PvSmartPtr<PvRxDictionary> m_properties = pvCreate<PvRxDictionary>();
};

PV_DEFINE_CLASS(FakeDwfImporter);

class FakeDwfImportModule : public PvDwfImportModule
{
    PV_DECLARE_CLASS(FakeDwfImportModule, PvDwfImportModule);

    void initApp() override {}
    void uninitApp() override {}
    PvSmartPtr<PvDwfImporter> createImporter() override { return pvCreate<FakeDwfImporter>(); }
};

PV_DEFINE_CLASS(FakeDwfImportModule);

/// The host's modules, and a DWF importer among them for as long as it lives.
class DwfImport : public testing::Test
{
protected:
    DwfImport()
    {
        for (const PvRxStaticModule& module : builtInModules()) {
            if (module.name != PvDwfImporter::kModuleName)
                modules.push_back(module);
        }
        modules.push_back({PvDwfImporter::kModuleName, pvModuleEntry<FakeDwfImportModule>});
        pvDynamicLinker().setStaticModuleMap(modules);
    }
    ~DwfImport() override
    {
        pvDynamicLinker().unloadModule(PvDwfImporter::kModuleName);
        pvDynamicLinker().setStaticModuleMap(builtInModules());
        FakeDwfImporter::result = PvDwfImporter::Result::Success;
        FakeDwfImporter::lastProperties.reset();
    }

    ApplicationHost host;
    std::vector<PvRxStaticModule> modules;
};

TEST_F(DwfImport, ADwfFileBecomesADrawingThroughTheImporter)
{
    const PvDbDatabasePtr drawing = readDrawing(host, "/sheets/plan.DWF");
    const auto model = drawing->getModelSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    EXPECT_FALSE(model->newIterator().done());

    const PvRxDictionary& properties = *FakeDwfImporter::lastProperties;
    const auto value = [&](PvStringView name) -> const PvVariant& {
        return *pvStrictCast<PvRxVariant>(properties.getAt(name));
    };
    EXPECT_EQ(value(u"DwfPath").getString(), u"/sheets/plan.DWF");
    EXPECT_EQ(value(u"Password").getString(), u"");
    EXPECT_EQ(value(u"PaperWidth").getDouble(), 297);
    EXPECT_EQ(value(u"PaperHeight").getDouble(), 210);
    EXPECT_TRUE(value(u"PreserveColorIndices").getBool());
    EXPECT_EQ(value(u"LayoutNumber").getAsInt32(), -1);
    EXPECT_TRUE(value(u"ImportW3d").getBool());
}

/// A failed import is an error with the importer's reason, never an empty drawing.
TEST_F(DwfImport, AFailedImportIsAnError)
{
    struct Case {
        PvDwfImporter::Result result;
        PvResult error;
    };
    for (const Case& c : {Case{PvDwfImporter::Result::Failure, PvResult::UnsupportedFileFormat},
                          Case{PvDwfImporter::Result::WrongPassword, PvResult::PasswordIsIncorrect},
                          Case{PvDwfImporter::Result::BadFile, PvResult::UnsupportedFileFormat}}) {
        FakeDwfImporter::result = c.result;
        EXPECT_PV_ERROR(readDrawing(host, "sheet.dwf"), c.error) << static_cast<int>(c.result);
    }
}

/// A name that ends in ".dwf", ".dwfx" or ".w2d", in any case, goes to the importer; other names are read as drawings,
/// which these missing files are not.
TEST_F(DwfImport, TheExtensionOfTheNameChoosesTheImporter)
{
    const struct {
        const char* name;
        bool imports;
    } cases[] = {
        {"plan.dwf", true}, {"plan.DWF", true},  {"plan.dWf", true}, {".dwf", true},          {"plan.dwfx", true},
        {"plan.W2D", true}, {"plan.dwg", false}, {"dwf", false},     {"plan.dwf.dxf", false},
    };
    for (const auto& test : cases) {
        FakeDwfImporter::lastProperties.reset();
        const bool imported = thrownResult([&] { (void)readDrawing(host, test.name); }) == PvResult::Ok;
        EXPECT_EQ(imported, test.imports) << test.name;
        EXPECT_EQ(FakeDwfImporter::lastProperties != nullptr, test.imports) << test.name;
    }
}

TEST(DwfImportWithoutImporter, SaysThatThereIsNone)
{
    ApplicationHost host;
    std::vector<PvRxStaticModule> modules;
    for (const PvRxStaticModule& module : builtInModules()) {
        if (module.name != PvDwfImporter::kModuleName)
            modules.push_back(module);
    }
    pvDynamicLinker().setStaticModuleMap(modules);
    EXPECT_PV_ERROR(readDrawing(host, "sheet.dwf"), PvResult::UnsupportedFileFormat);
    pvDynamicLinker().setStaticModuleMap(builtInModules());
}

} // namespace
