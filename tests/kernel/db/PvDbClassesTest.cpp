#include "kernel/db/PvDbClasses.h"

#include "kernel/db/blocks/PvDbSpatialFilter.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/proxies/PvDbProxyEntity.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "tests/kernel/db/ClassSamples.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/support/ExpectError.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::vector<const PvRxClass*> concreteClasses()
{
    std::vector<const PvRxClass*> classes;
    for (const PvRxClass* rxClass : pvDbClasses()) {
        // Some classes only make objects of another: the proxies that stand in for a wrapper or a zombie.
        if (rxClass->canCreate() && rxClass->isDerivedFrom(PvDbObject::classDescriptor()) &&
            rxClass->create()->rxClass() == rxClass)
            classes.push_back(rxClass);
    }
    return classes;
}

class PvDbClassesRoundTrip : public testing::TestWithParam<const PvRxClass*>, public TestDatabase
{
protected:
    void SetUp() override
    {
        sample = samples.find(GetParam());
        ASSERT_TRUE(sample) << "give the class a sample: see ClassSamples.h";
        original = create();
        copy = create();
        if (sample->fill) {
            sample->fill(*original, *this);
            ASSERT_NE(dwgFieldsOf(*original), dwgFieldsOf(*copy)) << "the sample has only default values";
        }
    }

    PvDbObjectPtr create()
    {
        const PvDbObjectPtr object = pvCast<PvDbObject>(GetParam()->create());
        database->addPvDbObject(object.get());
        return object;
    }

    const ClassSamples samples;
    const ClassSamples::Sample* sample = nullptr;
    PvDbObjectPtr original;
    PvDbObjectPtr copy;
};

TEST_P(PvDbClassesRoundTrip, ThroughTheMemoryDwgFiler)
{
    PvDbDwgCopyFiler filer(database.get());
    original->dwgOut(filer);
    filer.seek(0);
    copy->dwgIn(filer);

    EXPECT_EQ(filer.remainingBits(), 0u);
    EXPECT_EQ(dwgFieldsOf(*copy), dwgFieldsOf(*original));
    EXPECT_EQ(dxfGroupsOf(*copy), dxfGroupsOf(*original));
}

TEST_P(PvDbClassesRoundTrip, ThroughTheDxfFiler)
{
    PvBagFiler filer(database.get());
    original->dxfOut(filer);
    ASSERT_EQ(filer.nextItem(), 0);
    EXPECT_EQ(filer.readString(), original->saveAsClass(GetParam())->dxfName());
    copy->dxfIn(filer);

    EXPECT_EQ(dxfGroupsOf(*copy), dxfGroupsOf(*original));
    if (sample->dxfKeepsEverything) {
        EXPECT_EQ(dwgFieldsOf(*copy), dwgFieldsOf(*original));
    }
}

INSTANTIATE_TEST_SUITE_P(PvDbClasses, PvDbClassesRoundTrip, testing::ValuesIn(concreteClasses()),
                         [](const auto& info) { return PvString(info.param->name()).toUtf8(); });

TEST(PvDbClasses, EachIsFoundByItsNameAndType)
{
    for (const PvRxClass* rxClass : pvDbClasses()) {
        SCOPED_TRACE(PvString(rxClass->name()));
        EXPECT_EQ(pvDbClassByName(rxClass->name()), rxClass);
        EXPECT_EQ(pvDbClassByDwgType(rxClass->dwgType()), rxClass->dwgType() != 0 ? rxClass : nullptr);
    }
    EXPECT_EQ(pvDbClassByDwgType(42), PvDbDictionary::classDescriptor());
    EXPECT_EQ(pvDbClassByDxfName(u"ACDBPLACEHOLDER"), PvDbPlaceHolder::classDescriptor());
    EXPECT_EQ(pvDbClassByDxfName(u""), nullptr);
    EXPECT_FALSE(pvDbClassByName(u"AcDbObject")->create());
}

TEST(PvDbClasses, CarryTheirDxfNamesVersionsAndFlags)
{
    constexpr std::uint32_t kStandard = PvRxClassFlag::kStandard;
    constexpr std::uint32_t kShared = PvRxClassFlag::kSharedGraphics;
    const struct {
        std::u16string_view name;
        std::u16string_view parent;
        std::u16string_view dxfName;
        DwgVersion version;
        std::uint32_t proxyFlags;
        std::uint32_t customFlags;
    } kClasses[] = {
        {u"AcDbFace", u"AcDbEntity", u"3DFACE", DwgVersion::R13, 0, kStandard},
        {u"AcDbFaceRecord", u"AcDbEntity", u"VERTEX", DwgVersion::R13, 0, kStandard},
        {u"AcDbFcf", u"AcDbEntity", u"TOLERANCE", DwgVersion::R13, 0, kStandard},
        {u"AcDbGroup", u"AcDbObject", u"GROUP", DwgVersion::R13, 0, kStandard},
        {u"AcDbHatch", u"AcDbEntity", u"HATCH", DwgVersion::R14Beta, 0x8000, kStandard},
        {u"AcDbLayerTable", u"AcDbSymbolTable", u"TABLE", DwgVersion::R13, 0, kStandard},
        {u"AcDbLayerTableRecord", u"AcDbSymbolTableRecord", u"LAYER", DwgVersion::R13, 0, kStandard},
        {u"AcDbLeader", u"AcDbCurve", u"LEADER", DwgVersion::R13, 0, kStandard},
        {u"AcDbLine", u"AcDbCurve", u"LINE", DwgVersion::R13, 0, kStandard},
        {u"AcDbLinetypeTable", u"AcDbSymbolTable", u"TABLE", DwgVersion::R13, 0, kStandard},
        {u"AcDbLinetypeTableRecord", u"AcDbSymbolTableRecord", u"LTYPE", DwgVersion::R13, 0, kStandard},
        {u"AcDbMline", u"AcDbEntity", u"MLINE", DwgVersion::R13, 0, kStandard},
        // A multiline style is read on the loading thread alone.
        {u"AcDbMlineStyle", u"AcDbObject", u"MLINESTYLE", DwgVersion::R13, 0, kShared},
        {u"AcDbMText", u"AcDbEntity", u"MTEXT", DwgVersion::R13, 0, kStandard},
        {u"AcDbOle2Frame", u"AcDbOleFrame", u"OLE2FRAME", DwgVersion::R14, 0x8000, kShared},
        {u"AcDbOrdinateDimension", u"AcDbDimension", u"DIMENSION", DwgVersion::R13, 0, kStandard},
        {u"AcDbPoint", u"AcDbEntity", u"POINT", DwgVersion::R13, 0, kStandard},
        {u"AcDbPolyFaceMesh", u"AcDbEntity", u"POLYLINE", DwgVersion::R13, 0, kStandard},
        {u"AcDbPolyFaceMeshVertex", u"AcDbVertex", u"VERTEX", DwgVersion::R13, 0, kStandard},
    };
    for (const auto& expected : kClasses) {
        SCOPED_TRACE(PvString(expected.name));
        const PvRxClass* rxClass = pvDbClassByName(expected.name);
        ASSERT_NE(rxClass, nullptr);
        EXPECT_EQ(rxClass->parent()->name(), expected.parent);
        EXPECT_EQ(rxClass->dxfName(), expected.dxfName);
        EXPECT_EQ(rxClass->appName(), u"ObjectDBX Classes");
        EXPECT_EQ(rxClass->version(), expected.version);
        EXPECT_EQ(rxClass->proxyFlags(), expected.proxyFlags);
        EXPECT_EQ(rxClass->customFlags(), expected.customFlags);
    }
}

TEST(PvDbClasses, InterfacesKnownByNameOnlyHaveTheirParentsAndCreateNothing)
{
    const std::pair<std::u16string_view, std::u16string_view> interfaces[] = {
        {u"PvDbSelectionFilter", u"PvRxObject"},
        {u"PvDbSelectionSetIterator", u"PvSelectionSetIterator"},
        {u"PvDbSelectionSet", u"PvSelectionSet"},
        {u"PvDbParametrizedSFilter", u"PvDbSelectionFilter"},
        {u"PvDbRasterImageDefTransReactor", u"PvDbObjectReactor"},
    };
    for (const auto& [name, parent] : interfaces) {
        SCOPED_TRACE(PvString(name));
        const PvRxClass* rxClass = pvDbClassByName(name);
        ASSERT_NE(rxClass, nullptr);
        EXPECT_EQ(rxClass->parent()->name(), parent);
        EXPECT_FALSE(rxClass->create());
    }
}

TEST(PvDbClasses, TheDwgClassMapHoldsTheFixedTypesAndNamesTheProxiesOwn)
{
    EXPECT_EQ(PvDbDwgClassMap::entryAt(19), PvDbLine::classDescriptor());
    EXPECT_EQ(PvDbDwgClassMap::entryAt(0x10013), PvDbLine::classDescriptor()) << "the low 16 bits";
    EXPECT_EQ(thrownResult([] { PvDbDwgClassMap::entryAt(PvDbDwgClassMap::kSize); }), PvResult::InvalidInput);
    EXPECT_EQ(PvDbDwgClassMap::entryAt(0), nullptr);

    const struct {
        const PvRxClass* rxClass;
        bool contains;
        std::uint32_t type;
    } cases[] = {
        {PvDbLine::classDescriptor(), true, 19},
        {PvDbDictionary::classDescriptor(), true, 42},
        {PvDbProxyEntity::classDescriptor(), false, 498},
        {PvDbProxyObject::classDescriptor(), false, 499},
        {PvDbPlaceHolder::classDescriptor(), true, 80},
        {PvDbSpatialFilter::classDescriptor(), false, 0},
        {nullptr, false, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type);
        EXPECT_EQ(PvDbDwgClassMap::contains(test.rxClass), test.contains);
        EXPECT_EQ(PvDbDwgClassMap::typeOf(test.rxClass), test.type);
    }
}

TEST(PvDbClasses, EveryFixedTypeOfTheFormatIsNamedEvenWhereNoClassIsBuilt)
{
    // The numbers that the format leaves without a type.
    const std::set<std::uint32_t> kNoType = {0, 9, 58, 59, 75};
    for (std::uint32_t type = 0; type < PvDbDwgClassMap::kSize; ++type) {
        SCOPED_TRACE(type);
        const PvRxClass* entry = PvDbDwgClassMap::entryAt(type);
        EXPECT_EQ(entry == nullptr, kNoType.contains(type));
        if (entry) {
            EXPECT_TRUE(entry->name().starts_with(u"AcDb"));
        }
    }
    const PvRxClass* transaction = PvDbDwgClassMap::entryAt(76);
    EXPECT_EQ(PvString(transaction->name()), u"AcDbLongTransaction");
    EXPECT_FALSE(transaction->isDerivedFrom(PvDbEntity::classDescriptor()));
    EXPECT_FALSE(transaction->canCreate()) << "a proxy stands in";
    EXPECT_EQ(PvDbDwgClassMap::entryAt(38), PvDb3dSolid::classDescriptor());
    EXPECT_EQ(PvString(PvDbDwgClassMap::entryAt(81)->name()), u"AcDbVbaProject");
    EXPECT_TRUE(PvDbDwgClassMap::entryAt(81)->canCreate());
}

} // namespace
