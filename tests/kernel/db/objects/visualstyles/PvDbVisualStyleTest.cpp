#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"

#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvDbProxyRestore.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/traits/PvGiVisualStyleTraits.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using Property = PvGiVisualStyle::Property;

/// Files of every version hold the values and operations of the first 28 properties in the style's own data.
constexpr int kLastPropertyInOwnData = 27;

PvDbDictionaryPtr styleDictionary(PvDbDatabase& database)
{
    return database.getVisualStyleDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
}

PvDbVisualStylePtr styleNamed(PvDbDatabase& database, PvStringView name)
{
    return styleDictionary(database)->getAt<PvDbVisualStyle>(name, PvDbOpenMode::Read);
}

} // namespace

TEST(VisualStyle, ANewDrawingHoldsTheBuiltInStyles)
{
    TestDatabase drawing;
    drawing.database->initialize();
    EXPECT_EQ(styleDictionary(*drawing.database)->numEntries(), 24u);
    const auto flat = styleNamed(*drawing.database, u"Flat");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->type(), 0);
    EXPECT_TRUE(flat->isInternalUseOnly());
    EXPECT_EQ(flat->style().intProperty(Property::DisplaySettings), 13);
    const auto wireframe = styleNamed(*drawing.database, u"2dWireframe");
    ASSERT_TRUE(wireframe);
    EXPECT_EQ(wireframe->type(), 4);
    EXPECT_FALSE(wireframe->isInternalUseOnly());
    EXPECT_EQ(wireframe->description(), u"2dWireframe");

    PvGiVisualStyleTraits traits;
    wireframe->setAttributes(&traits);
    EXPECT_EQ(traits.visualStyleData, &wireframe->style());
}

TEST(VisualStyle, BuiltInNamesAreKnownInAnyLetterCase)
{
    for (const auto& [name, type] : {std::pair<PvStringView, std::optional<int>>{u"Flat", 0},
                                     {u"HIDDEN", 6},
                                     {u"shades of gray", 23},
                                     {u"X-Ray", 25},
                                     {u"Shaded with edges", 26},
                                     {u"Shaded with edges 2", std::nullopt},
                                     {u"Réaliste", std::nullopt},
                                     {u"Custom", std::nullopt}})
        EXPECT_EQ(pvVsBuiltInType(name), type) << PvString(name).toUtf8();
}

TEST(VisualStyle, OnlyTheMissingBuiltInStylesAreAdded)
{
    TestDatabase drawing;
    const auto dictionary = styleDictionary(*drawing.database);
    ASSERT_FALSE(dictionary);
    {
        const auto styles =
            drawing.database->getVisualStyleDictionaryId(true).openObject<PvDbDictionary>(PvDbOpenMode::Write);
        styles->setAt(u"Realistic", pvCreate<PvDbVisualStyle>());
        styles->setAt(u"hidden", pvCreate<PvDbVisualStyle>());
        const auto flat = pvCreate<PvDbVisualStyle>();
        styles->setAt(u"Flat", flat);
        flat->erase();
    }

    pvDbEnsureBuiltInVisualStyles(*drawing.database);
    const auto after = styleDictionary(*drawing.database);
    EXPECT_FALSE(after->getAt(u"Flat").isErased());
    EXPECT_EQ(after->getAt<PvDbVisualStyle>(u"Realistic", PvDbOpenMode::Read)->type(), 10);
    EXPECT_EQ(after->numEntries(), 24u);
}

// Files before the 2013 format keep the later properties in the round-trip record, which the load takes back.
TEST(VisualStyle, TakesBackWhatTheRoundTripRecordKept)
{
    TestDatabase drawing;
    drawing.database->initialize();
    drawing.database->file().isLoading = true;
    const auto style = pvCreate<PvDbVisualStyle>();
    styleDictionary(*drawing.database)->setAt(u"Mine", style);
    style->setType(4);
    style->createXrecord(u"ACAD_XREC_ROUNDTRIP")
        ->setFromResBufChain(PvResBufChain()
                                 .append(102, PvString(u"RTVSPropertyOp0"))
                                 .append(70, std::int16_t{0})
                                 .append(102, PvString(u"RTVSPost2010Prop41ColorIndex"))
                                 .append(90, std::int32_t{5})
                                 .append(102, PvString(u"RTVSPost2010Prop41ColorRGB"))
                                 .append(90, std::int32_t{660510})
                                 .append(102, PvString(u"RTVSPost2010PropOp41"))
                                 .append(70, std::int16_t{1})
                                 .head());

    style->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2007});
    EXPECT_EQ(style->style().propertyOperation(0), 0);
    EXPECT_EQ(style->style().property(41).colorValue(), PvCmEntityColor(10, 20, 30));
    EXPECT_TRUE(style->style().boolProperty(Property::ExtendedSetUp));
    EXPECT_FALSE(style->style().boolProperty(Property::NotExtendedSetUp));
    EXPECT_FALSE(style->extensionDictionary());
}

// Saved for the 2007 format, a style keeps its later properties in the round-trip record; the next load takes
// them back, removes the record and the mark of the saving version.
TEST(VisualStyle, AColourKeepsItsNamesUntilTheTableSetsAFaceOrEdgeColour)
{
    PvCmColor named = PvCmColor::fromRGB(200, 100, 50);
    named.setNames(u"Terracotta", u"Clays");
    const PvGiVisualStyle::ColorNames names{u"Terracotta", u"Clays"};

    PvGiVisualStyle style;
    EXPECT_FALSE(style.setPropertyColor(static_cast<int>(Property::FaceOpacity), named)) << "no colour";
    EXPECT_FALSE(style.setPropertyColor(58, named));
    for (const int index : {6, 9, 10, 15, 20, 41, 44, 51}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(style.setPropertyColor(index, named, 0));
        EXPECT_EQ(style.property(index).colorValue(), PvCmEntityColor(200, 100, 50));
        EXPECT_EQ(style.propertyOperation(index), 0);
        EXPECT_EQ(style.propertyColorNames(index), names);

        const PvGiVisualStyle copy = style;
        EXPECT_EQ(copy.propertyColorNames(index), names);
        ASSERT_TRUE(style.setProperty(index, PvGiVariant(PvCmEntityColor(1, 2, 3))));
        const bool isRenderers = index == 41 || index == 44 || index == 51;
        EXPECT_EQ(style.propertyColorNames(index), isRenderers ? names : PvGiVisualStyle::ColorNames());
    }
    style.setPropertyColor(41, PvCmColor::fromRGB(1, 2, 3));
    EXPECT_EQ(style.propertyColorNames(41), PvGiVisualStyle::ColorNames()) << "a colour without names has none";
}

// A colour from a colour book keeps its book and its name through every form of the style.
TEST(VisualStyle, ColoursKeepTheirNamesInEveryForm)
{
    TestDatabase drawing;
    drawing.database->initialize();
    PvCmColor named = PvCmColor::fromRGB(200, 100, 50);
    named.setNames(u"Terracotta", u"Clays");
    for (const DwgVersion version : {DwgVersion::R2004, DwgVersion::R2010, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        const auto style = pvCreate<PvDbVisualStyle>();
        styleDictionary(*drawing.database)->setAt(u"Named", style);
        ASSERT_TRUE(style->setPropertyColor(static_cast<int>(Property::FaceMonoColor), named));
        ASSERT_TRUE(style->setPropertyColor(static_cast<int>(Property::EdgeSilhouetteColor), named));

        PvDbDwgCopyFiler dwg(drawing.database.get());
        dwg.setVersion(version);
        style->writeDwgFields(dwg);
        PvBagFiler dxf(drawing.database.get());
        dxf.setVersion(version);
        style->writeDxfFields(dxf);
        for (const bool fromDxf : {false, true}) {
            SCOPED_TRACE(fromDxf);
            const auto copy = pvCreate<PvDbVisualStyle>();
            styleDictionary(*drawing.database)->setAt(u"Copy", copy);
            if (fromDxf) {
                PvBagFiler reader(drawing.database.get(), dxf.head());
                reader.setVersion(version);
                copy->readDxfFields(reader);
            } else {
                dwg.seek(0);
                copy->readDwgFields(dwg);
            }
            for (const Property property : {Property::FaceMonoColor, Property::EdgeSilhouetteColor}) {
                const int index = static_cast<int>(property);
                EXPECT_EQ(copy->style().property(index).colorValue(), named.entityColor()) << index;
                EXPECT_EQ(copy->style().propertyColorNames(index),
                          (PvGiVisualStyle::ColorNames{u"Terracotta", u"Clays"}))
                    << index;
            }
        }
    }
}

// A file may give a colour's true colour before its index: in the form before 2013 and in the list of 2013 alike, the
// style reads the same as from the groups in their usual order.
TEST(VisualStyle, ColoursReadTheSameWithTheTrueColourFirst)
{
    TestDatabase drawing;
    drawing.database->initialize();
    PvCmColor named = PvCmColor::fromRGB(200, 100, 50);
    named.setNames(u"Terracotta", u"Clays");
    const auto style = pvCreate<PvDbVisualStyle>();
    styleDictionary(*drawing.database)->setAt(u"Named", style);
    ASSERT_TRUE(style->setPropertyColor(static_cast<int>(Property::FaceMonoColor), named));
    ASSERT_TRUE(style->setPropertyColor(static_cast<int>(Property::EdgeSilhouetteColor), PvCmColor::fromRGB(1, 2, 3)));
    for (const DwgVersion version : {DwgVersion::R2010, DwgVersion::R2013}) {
        SCOPED_TRACE(static_cast<int>(version));
        PvBagFiler dxf(drawing.database.get());
        dxf.setVersion(version);
        style->writeDxfFields(dxf);
        const auto read = [&](const PvResBufPtr& head) {
            const auto copy = pvCreate<PvDbVisualStyle>();
            styleDictionary(*drawing.database)->setAt(u"Copy", copy);
            PvBagFiler reader(drawing.database.get(), head);
            reader.setVersion(version);
            copy->readDxfFields(reader);
            return copy->style();
        };
        const PvGiVisualStyle inOrder = read(dxf.head());

        // Each index that its true colour follows changes places with it.
        PvResBufPtr head = dxf.head();
        int swaps = 0;
        for (PvResBufPtr before, item = head; item && item->next(); before = item, item = item->next()) {
            const PvResBufPtr trueColor = item->next();
            if (item->restype() < 62 || item->restype() > 67 || trueColor->restype() != item->restype() + 358)
                continue;
            item->setNext(trueColor->next());
            trueColor->setNext(item);
            if (before)
                before->setNext(trueColor);
            else
                head = trueColor;
            ++swaps;
        }
        EXPECT_GE(swaps, 2);
        const PvGiVisualStyle trueColorFirst = read(head);
        EXPECT_EQ(trueColorFirst, inOrder);
        EXPECT_EQ(trueColorFirst.property(static_cast<int>(Property::FaceMonoColor)).colorValue(), named.entityColor());
        EXPECT_EQ(trueColorFirst.property(static_cast<int>(Property::EdgeSilhouetteColor)).colorValue(),
                  PvCmEntityColor(1, 2, 3));
    }
}

TEST(VisualStyle, WhatAnOlderVersionCannotHoldComesBackOnTheNextLoad)
{
    TestDatabase drawing;
    drawing.database->initialize();
    drawing.database->file().isLoading = true;
    const auto style = pvCreate<PvDbVisualStyle>();
    styleDictionary(*drawing.database)->setAt(u"Mine", style);
    style->setProperty(41, PvGiVariant(PvCmEntityColor(10, 20, 30)), 0);
    style->setProperty(52, PvGiVariant(0.75));

    style->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_TRUE(style->findXrecord(u"ACAD_XREC_ROUNDTRIP"));
    EXPECT_TRUE(style->xData(u"ACAD"));
    style->setProperty(41, PvGiVariant(PvCmEntityColor(0, 0, 0)));
    style->setProperty(52, PvGiVariant(0.0));

    style->composeForLoad({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_EQ(style->style().property(41).colorValue(), PvCmEntityColor(10, 20, 30));
    EXPECT_EQ(style->style().propertyOperation(41), 0);
    EXPECT_EQ(style->style().property(52).doubleValue(), 0.75);
    EXPECT_FALSE(style->extensionDictionary());
    const PvResBufPtr acad = style->xData(u"ACAD");
    for (const PvResBuf* item = acad.get(); item; item = item->next().get())
        EXPECT_FALSE(item->restype() == 1000 && item->getString() == u"AcDbSavedByObjectVersion");
}

// The visual styles of a drawing are the same whether it comes as DWG or as DXF.
TEST(VisualStyle, TwinsReadTheSameStylesFromDwgAndDxf)
{
    const RunningKernel kernel;
    int compared = 0;
    forEachRealTwinPair([&](RealTwinPair& pair) {
        for (const RecordingHost* host : {&pair.dwgHost, &pair.dxfHost})
            for (const std::string& warning : host->warnings)
                EXPECT_EQ(warning.find("AcDbVisualStyle"), std::string::npos) << pair.dwgPath << ": " << warning;
        // Files before the 2000 format keep visual styles as proxies.
        if (pair.version < "AC1015")
            return;
        const auto dwg = styleDictionary(*pair.fromDwg);
        const auto dxf = styleDictionary(*pair.fromDxf);
        ASSERT_TRUE(dwg && dxf) << pair.dwgPath;
        for (const PvDbDictionary::Entry& entry : dwg->entries()) {
            // A style that only one file holds is made again by the load, under a handle of its own.
            const PvDbObjectId twin = dxf->getAt(entry.name);
            if (twin.getHandle() != entry.id.getHandle())
                continue;
            const auto fromDwg = entry.id.openObject<PvDbVisualStyle>();
            const auto fromDxf = twin.openObject<PvDbVisualStyle>();
            ASSERT_TRUE(fromDwg && fromDxf) << pair.dwgPath << " " << entry.name.toUtf8();
            const std::string what = pair.dwgPath.filename().string() + " " + entry.name.toUtf8();
            EXPECT_EQ(fromDwg->type(), fromDxf->type()) << what;
            EXPECT_EQ(fromDwg->isInternalUseOnly(), fromDxf->isInternalUseOnly()) << what;
            for (int index = 0; index < PvGiVisualStyle::kPropertyCount; ++index) {
                // The files themselves disagree here: DWG files give "Realistic" lighting quality 2 where their DXF
                // twins give 3, and "Shaded with edges" edge styles 10 where the DXF gives 2.
                if (index == static_cast<int>(Property::FaceLightingQuality) ||
                    index == static_cast<int>(Property::EdgeStyles))
                    continue;
                const PvGiVariant& a = fromDwg->style().property(index);
                const PvGiVariant& b = fromDxf->style().property(index);
                if (a.type() == PvGiVariant::Type::Double && b.type() == PvGiVariant::Type::Double)
                    EXPECT_NEAR(a.doubleValue(), b.doubleValue(), 1e-9) << what << " property " << index;
                else
                    EXPECT_TRUE(a == b) << what << " property " << index;
                // Later operations come from the round-trip record, in which one DWG file sets two that its twin
                // leaves unset.
                if (index <= kLastPropertyInOwnData) {
                    EXPECT_EQ(fromDwg->style().propertyOperation(index), fromDxf->style().propertyOperation(index))
                        << what << " operation " << index;
                }
            }
            ++compared;
        }
    });
    EXPECT_GT(compared, 100);
}

// R14 and older files lose the style, unless the host keeps round-trip data: then a proxy of its data stands in,
// with the mark of the object version, and becomes the style again.
TEST(VisualStyle, R14FilesKeepTheStyleAsAProxyOrLoseIt)
{
    for (const bool savesRoundTrip : {true, false}) {
        SCOPED_TRACE(savesRoundTrip);
        TestDatabase drawing;
        drawing.database->initialize();
        drawing.host.setSAVEROUNDTRIP(savesRoundTrip);
        const auto style = pvCreate<PvDbVisualStyle>();
        const PvDbObjectId id = styleDictionary(*drawing.database)->setAt(u"Mine", style);
        style->setDescription(u"Sketchy");
        style->setProperty(static_cast<int>(Property::EdgeWidth), PvGiVariant(std::int32_t{3}));
        style->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});

        EXPECT_EQ(id.isErased(), !savesRoundTrip);
        const auto proxy = id.openObject<PvDbProxyObject>(PvDbOpenMode::Write, true);
        ASSERT_EQ(static_cast<bool>(proxy), savesRoundTrip);
        if (!proxy)
            continue;
        EXPECT_TRUE(proxy->xData(u"ACAD")) << "the mark of the object version goes with it";
        PvDbObjectPtr restored;
        ASSERT_EQ(pvDbRestoreFromProxy(*proxy, proxy->proxyData(), nullptr, &restored), PvResult::Ok);
        const auto again = pvCast<PvDbVisualStyle>(restored);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->description(), u"Sketchy");
        EXPECT_EQ(again->style().intProperty(Property::EdgeWidth), 3);
    }
}
