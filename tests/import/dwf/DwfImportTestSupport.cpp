#include "tests/import/dwf/DwfImportTestSupport.h"

#include "import/dwf/Dwf7ImportModule.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"

namespace {

constexpr PvRxStaticModule kDwfModule[] = {{Dwf7ImportModule::kName, pvModuleEntry<Dwf7ImportModule>}};

} // namespace

DwfImportTestBase::DwfImportTestBase()
{
    pvDynamicLinker().setStaticModuleMap(kDwfModule);
}

DwfImportTestBase::~DwfImportTestBase()
{
    pvDynamicLinker().unloadModule(Dwf7ImportModule::kName);
    pvDynamicLinker().setStaticModuleMap({});
}

PvDwfImporter::Result DwfImportTestBase::import(std::span<const std::uint8_t> bytes,
                                                const std::function<void(DwfSettings&)>& configure)
{
    importer = pvCreate<DwfImporter>();
    DwfSettings& settings = importer->settings();
    settings.database = database;
    settings.stream = pvCreate<PvFlatMemStream>(bytes);
    if (configure)
        configure(settings);
    return importer->import();
}

std::vector<std::string> DwfImportTestBase::layoutNames() const
{
    std::vector<std::string> names;
    for (const PvDbObjectId id : pvDbLayoutsInTabOrder(*database))
        names.push_back(id.safeOpenObject<PvDbLayout>()->getLayoutName().toUtf8());
    return names;
}

std::string DwfImportTestBase::currentLayoutName() const
{
    return pvDbCurrentLayoutId(*database).safeOpenObject<PvDbLayout>()->getLayoutName().toUtf8();
}
