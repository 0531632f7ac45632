#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/lights/PvDbLight.h"
#include "kernel/db/entities/lights/PvDbLightList.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/objects/backgrounds/PvDbBackground.h"
#include "kernel/db/objects/geodata/PvDbGeoData.h"
#include "kernel/db/objects/paths/PvDbMotionPath.h"
#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

/// The classes of a drawing's scene: its lights and sun, rendering setup, backgrounds, paths and place on the earth.
bool isSceneClass(const PvRxClass* rxClass)
{
    for (const PvRxClass* scene :
         {PvDbLight::classDescriptor(), PvDbRenderSettings::classDescriptor(), PvDbRenderEnvironment::classDescriptor(),
          PvDbRenderGlobal::classDescriptor(), PvDbRenderEntry::classDescriptor(), PvDbGeoData::classDescriptor(),
          PvDbBackground::classDescriptor(), PvDbMotionPath::classDescriptor(), PvDbNamedPath::classDescriptor(),
          PvDbSun::classDescriptor(), PvDbLightList::classDescriptor()})
        if (rxClass->isDerivedFrom(scene))
            return true;
    return false;
}

/// A new object of the same class that the memory filers have filled from the object.
PvDbObjectPtr copiedThroughDwg(const PvDbObject& object)
{
    const PvDbObjectPtr copy = pvCast<PvDbObject>(object.rxClass()->create());
    object.database()->addPvDbObject(copy.get());
    PvDbDwgCopyFiler filer(object.database());
    object.dwgOut(filer);
    filer.seek(0);
    copy->dwgIn(filer);
    EXPECT_EQ(filer.remainingBits(), 0u);
    return copy;
}

PvDbObjectPtr copiedThroughDxf(const PvDbObject& object)
{
    const PvDbObjectPtr copy = pvCast<PvDbObject>(object.rxClass()->create());
    object.database()->addPvDbObject(copy.get());
    PvBagFiler filer(object.database());
    object.dxfOut(filer);
    filer.nextItem();
    filer.readString();
    copy->dxfIn(filer);
    return copy;
}

/// Every scene object of the real drawings that hold them loads as its class, and comes back from each memory filer
/// as it was, field by field.
TEST(RealSceneObjects, LoadAsTheirClassesAndComeBackFromTheFilersUnchanged)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    std::map<std::u16string, int> counts;
    int proxies = 0;
    std::set<std::string> withPresets;
    const std::pair<std::string_view, std::string_view> kFolders[] = {
        {"twins", ".dwg"},        {"twins", ".dxf"},         {"dwg", ".dwg"},           {"dxf/other", ".dxf"},
        {"dxf/geometry", ".dxf"}, {"dxf/annotated", ".dxf"}, {"dxf/irregular", ".dxf"}, {"faults", ".dwg"}};
    for (const auto& [folder, extension] : kFolders) {
        for (const auto& path : realDrawings(folder, extension)) {
            SCOPED_TRACE(path.filename().string());
            RecordingHost host;
            const auto database = pvCreate<PvDbDatabase>(&host);
            try {
                pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
            } catch (const PvError&) {
                continue;
            }
            for (const PvDbObjectId id : database->stubs().inHandleOrder()) {
                const auto object = id.openObject<PvDbObject>();
                if (!object)
                    continue;
                if (isSceneClass(object->originalClass()) && object->isKindOf<PvDbProxyObject>())
                    ++proxies;
                if (object->originalClass()->isDerivedFrom(PvDbRenderSettings::classDescriptor()))
                    withPresets.insert(std::string(folder) + "/" + path.filename().string());
                if (!isSceneClass(object->rxClass()))
                    continue;
                ++counts[std::u16string(object->rxClass()->name())];
                EXPECT_EQ(dwgFieldsOf(*copiedThroughDwg(*object)), dwgFieldsOf(*object));
                EXPECT_EQ(dxfGroupsOf(*copiedThroughDxf(*object)), dxfGroupsOf(*object));
            }
        }
    }
    EXPECT_EQ(proxies, 0);
    for (const std::u16string_view name :
         {u"AcDbLight", u"AcDbMentalRayRenderSettings", u"AcDbRenderGlobal", u"AcDbRenderEntry", u"AcDbGeoData"})
        EXPECT_GT(counts[std::u16string(name)], 0) << PvString(name).toUtf8();
    for (const auto& [name, count] : counts)
        std::cout << PvString(name).toUtf8() << ": " << count << '\n';
    std::cout << "drawings with render presets: " << withPresets.size() << '\n';
    for (const std::string& drawing : withPresets)
        std::cout << "  " << drawing << '\n';
    // Fifteen DXF files hold a MENTALRAYRENDERSETTINGS record, and one DWG file its object.
    EXPECT_EQ(withPresets.size(), 16u);
    EXPECT_TRUE(withPresets.contains("dwg/atmos-dc22s-AC1021.dwg"));
}

} // namespace
