#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/PvDbStandardsExemption.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

/// A default drawing, with a layer "Walls" open for write.
class PvDbLayerRecordTest : public testing::Test, public TestDatabase
{
protected:
    PvDbLayerRecordTest() { database->initialize(); }

    PvDbLayerTableRecordPtr addLayer(const PvString& name)
    {
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(name);
        const PvDbObjectId id =
            database->getLayerTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(layer.get());
        return id.safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    }

    /// A chain from (group, value) pairs.
    using Value = std::variant<PvStringView, std::int16_t, std::int32_t, PvDbObjectId>;
    static PvResBufPtr chainOf(std::initializer_list<std::pair<int, Value>> items)
    {
        PvResBufPtr head;
        PvResBufPtr last;
        for (const auto& pair : items) {
            const int group = pair.first;
            PvResBufPtr item = std::visit([group](const auto& v) { return PvResBuf::create(group, v); }, pair.second);
            last = last ? last->setNext(item) : (head = item);
        }
        return head;
    }

    static std::vector<int> groupsOf(PvResBufPtr chain)
    {
        std::vector<int> groups;
        for (; chain; chain = chain->next())
            groups.push_back(chain->restype());
        return groups;
    }

    static void composeAfterLoad(PvDbLayerTableRecord& layer)
    {
        layer.objectId().stub()->set(PvDbStub::Flag::Composed, false);
        layer.composeForLoad({PvDbFileType::Dwg, DwgVersion::R14});
    }
};

// The pairs that consume cleanly go, with the record when nothing remains; a lineweight, plot style or plot flag
// whose value has another group stays where it was, and the keys after it are still read.
TEST_F(PvDbLayerRecordTest, TheRoundTripRecordGivesBackWhatItHoldsAndKeepsWhatItCannotRead)
{
    const struct {
        const char* name;
        std::initializer_list<std::pair<int, Value>> items;
        PvLineWeight lineweight;
        std::vector<int> remaining; ///< Empty: the record is gone.
    } kCases[] = {
        // Index 13 of the standard lineweights is 0.60 mm.
        {"both read",
         {{102, u"LINEWEIGHT"}, {280, std::int16_t{13}}, {102, u"PLOTBIT"}, {280, std::int16_t{0}}},
         PvLineWeight::W060,
         {}},
        {"lineweight of the wrong group",
         {{102, u"LINEWEIGHT"}, {1, u"thick"}, {102, u"PLOTBIT"}, {280, std::int16_t{0}}},
         PvLineWeight::ByDefault,
         {102, 1}},
    };
    for (const auto& [name, items, lineweight, remaining] : kCases) {
        SCOPED_TRACE(name);
        const auto layer = addLayer(PvString::fromUtf8(name));
        layer->createXrecord(u"ACAD_XREC_ROUNDTRIP")->setFromResBufChain(chainOf(items));
        composeAfterLoad(*layer);
        EXPECT_EQ(layer->lineweight(), lineweight);
        EXPECT_FALSE(layer->isPlottable());
        const auto record = layer->findXrecord(u"ACAD_XREC_ROUNDTRIP");
        EXPECT_EQ(record ? groupsOf(record->resBufChain()) : std::vector<int>{}, remaining);
        EXPECT_EQ(static_cast<bool>(layer->extensionDictionary()), !remaining.empty());
    }
}

TEST_F(PvDbLayerRecordTest, AColourOrMaterialOfTheWrongTypeInTheRoundTripRecordIsAnError)
{
    const auto layer = addLayer(u"Walls");
    layer->createXrecord(u"ACAD_XREC_ROUNDTRIP")
        ->setFromResBufChain(chainOf({{102, u"PLOTBIT"}, {280, std::int16_t{0}}, {102, u"COLORACI"}, {1, u"red"}}));
    layer->objectId().stub()->set(PvDbStub::Flag::Composed, false);
    EXPECT_EQ(errorOf([&] { layer->composeForLoad({PvDbFileType::Dwg, DwgVersion::R14}); }), PvResult::InvalidResBuf);
    EXPECT_FALSE(layer->isPlottable()) << "the plot flag is read before the colour";
    EXPECT_EQ(groupsOf(layer->findXrecord(u"ACAD_XREC_ROUNDTRIP")->resBufChain()), (std::vector<int>{102, 1}));
}

TEST_F(PvDbLayerRecordTest, ASaveForAnOldVersionKeepsOnlyWhatThatVersionLacks)
{
    database->header().stored().PSTYLEMODE = false;
    // Capitals, which old files keep as they are.
    const auto plain = addLayer(u"PLAIN");
    plain->setPlotStyleName(u"Normal");
    plain->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_FALSE(plain->findXrecord(u"ACAD_XREC_ROUNDTRIP"));

    // A layer named "*" alone has no name left in an old file, and is not saved at all.
    const auto star = addLayer(u"*");
    const PvDbObjectId starId = star->objectId();
    star->setLineweight(PvLineWeight::W050);
    star->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R14});
    EXPECT_TRUE(starId.isErased());
    EXPECT_FALSE(star->findXrecord(u"ACAD_XREC_ROUNDTRIP"));
}

TEST_F(PvDbLayerRecordTest, TheLightsLayerTakesANumberWhenItsPlainNameIsTaken)
{
    addLayer(u"ADSK_SYSTEM_LIGHTS");
    const auto lights = addLayer(u"*ADSK_SYSTEM_LIGHTS");
    lights->decomposeForSave({PvDbFileType::Dwg, DwgVersion::R2004});
    EXPECT_EQ(lights->getName(), u"ADSK_SYSTEM_LIGHTS1");
    EXPECT_TRUE(lights->isFrozen() && lights->isLocked());
    const PvResBufPtr description = lights->xData(u"AcAecLayerStandard");
    ASSERT_TRUE(description && description->next() && description->next()->next());
    EXPECT_EQ(description->next()->next()->getString(), u"Special layer for Autodesk lights, do not use");
}

TEST_F(PvDbLayerRecordTest, OnlyAnOldDxfFileLosesTheExemptionFromTheStandardsChecks)
{
    pvDbNewRegApp(*database, PvString(kStandardsExemptionApp));
    const struct {
        PvDbFileType format;
        DwgVersion version;
        bool keeps;
    } kCases[] = {
        {PvDbFileType::Dxf, DwgVersion::R14, false},
        {PvDbFileType::Dxf, DwgVersion::R2000, true},
        {PvDbFileType::Dwg, DwgVersion::R14, true},
    };
    for (const auto& [format, version, keeps] : kCases) {
        const auto layer = addLayer(pvFormat(u"Layer%d", static_cast<int>(version) * 2 + static_cast<int>(format)));
        layer->setXData(chainOf({{1001, kStandardsExemptionApp}, {1000, u"checked by hand"}}));
        layer->decomposeForSave({format, version});
        EXPECT_EQ(static_cast<bool>(layer->xData(kStandardsExemptionApp)), keeps) << static_cast<int>(version);
    }
}

TEST_F(PvDbLayerRecordTest, AnOverrideIsFoundOnlyForItsOwnLiveViewport)
{
    const PvDbObjectId first = add();
    const PvDbObjectId second = add();
    const PvDbObjectId third = add();
    const PvDbObjectId erased = add();
    const auto layer = addLayer(u"Walls");
    constexpr PvStringView kKey = u"{ADSK_LYR_LINEWT_OVERRIDE";
    // An entry whose viewport item is missing is passed over, not taken as the end of the list.
    layer->createXrecord(u"ADSK_XREC_LAYER_LINEWT_OVR")
        ->setFromResBufChain(chainOf({{102, kKey},
                                      {102, kKey},
                                      {335, first},
                                      {90, std::int32_t{50}},
                                      {102, kKey},
                                      {335, second},
                                      {90, std::int32_t{25}},
                                      {102, kKey},
                                      {335, erased},
                                      {90, std::int32_t{100}}}));
    erased.safeOpenObject(PvDbOpenMode::Write)->erase();

    const struct {
        PvDbObjectId viewport;
        PvLineWeight expected;
        bool isOverridden;
    } kCases[] = {
        {first, PvLineWeight::W050, true},
        {second, PvLineWeight::W025, true},
        {third, PvLineWeight::ByDefault, false},
        {erased, PvLineWeight::ByDefault, false},
        {PvDbObjectId(), PvLineWeight::ByDefault, false},
    };
    for (const auto& [viewport, expected, isOverridden] : kCases) {
        bool found = !isOverridden;
        EXPECT_EQ(layer->viewportLineweightOverride(viewport, &found), expected);
        EXPECT_EQ(found, isOverridden);
    }
}

// A file may hold any 32 bits where a viewport's colour or weight belongs: what the layer could not hold as its own,
// or a value of another kind, is no override (an inherited weight among them), and a weight beyond the 16 bits of
// weights is the thickest.
TEST_F(PvDbLayerRecordTest, AnOverrideIsReadWholeAndOnlyAsWhatTheLayerCouldHold)
{
    const PvDbObjectId viewport = add();
    const auto layer = addLayer(u"Walls");
    layer->setColor(PvCmColor::fromIndex(1));
    layer->setLineweight(PvLineWeight::W025);
    const auto overrideBy = [&](PvStringView xrecord, PvStringView key, std::pair<int, Value> value) {
        layer->createXrecord(xrecord)->setFromResBufChain(chainOf({{102, key}, {335, viewport}, value}));
    };

    const struct {
        std::pair<int, Value> value;
        std::uint32_t expected; ///< The colour word.
        bool isOverridden;
    } kColors[] = {
        {{420, std::int32_t{static_cast<std::int32_t>(0xC20000FF)}}, 0xC20000FF, true},
        {{420, std::int32_t{static_cast<std::int32_t>(0xC3000003)}}, 0xC3000003, true},
        {{420, std::int32_t{static_cast<std::int32_t>(0xC30003E8)}}, 0xC3000001, false}, // index 1000
        {{420, std::int32_t{static_cast<std::int32_t>(0xC3000100)}}, 0xC3000001, false}, // index 256
        {{420, std::int32_t{static_cast<std::int32_t>(0xC3000000)}}, 0xC3000001, false}, // index 0
        {{420, std::int32_t{static_cast<std::int32_t>(0xC0000000)}}, 0xC3000001, false}, // by layer
        {{420, std::int32_t{static_cast<std::int32_t>(0xC1000000)}}, 0xC3000001, false}, // by block
        {{1, PvStringView(u"blue")}, 0xC3000001, false},
    };
    for (const auto& [value, expected, isOverridden] : kColors) {
        overrideBy(u"ADSK_XREC_LAYER_COLOR_OVR", u"{ADSK_LYR_COLOR_OVERRIDE", value);
        bool found = !isOverridden;
        EXPECT_EQ(layer->viewportColorOverride(viewport, &found).entityColor().color(), expected) << expected;
        EXPECT_EQ(found, isOverridden) << expected;
    }

    const struct {
        std::pair<int, Value> value;
        PvLineWeight expected;
        bool isOverridden;
    } kWeights[] = {
        {{90, std::int32_t{50}}, PvLineWeight::W050, true},
        {{370, std::int16_t{50}}, PvLineWeight::W050, true},
        {{90, std::int32_t{65536 + 50}}, PvLineWeight::W211, true},
        {{90, std::int32_t{1000}}, PvLineWeight::W211, true},
        {{90, std::int32_t{-65536 + 50}}, PvLineWeight::W025, false},
        {{370, std::int16_t{-3}}, PvLineWeight::ByDefault, true},
        {{370, std::int16_t{-1}}, PvLineWeight::W025, false}, // by layer
        {{370, std::int16_t{-2}}, PvLineWeight::W025, false}, // by block
        {{370, std::int16_t{-4}}, PvLineWeight::W025, false},
        {{1, PvStringView(u"0.50")}, PvLineWeight::W025, false},
    };
    for (const auto& [value, expected, isOverridden] : kWeights) {
        overrideBy(u"ADSK_XREC_LAYER_LINEWT_OVR", u"{ADSK_LYR_LINEWT_OVERRIDE", value);
        bool found = !isOverridden;
        EXPECT_EQ(layer->viewportLineweightOverride(viewport, &found), expected) << static_cast<int>(expected);
        EXPECT_EQ(found, isOverridden);
    }

    // Ids where numbers belong, and numbers where ids do, are none.
    overrideBy(u"ADSK_XREC_LAYER_ALPHA_OVR", u"{ADSK_LYR_ALPHA_OVERRIDE", {340, viewport});
    bool found = true;
    EXPECT_EQ(layer->viewportTransparencyOverride(viewport, &found), layer->transparency());
    EXPECT_FALSE(found);
    overrideBy(u"ADSK_XREC_LAYER_LINETYPE_OVR", u"{ADSK_LYR_LINETYPE_OVERRIDE", {90, std::int32_t{7}});
    found = true;
    EXPECT_EQ(layer->viewportLinetypeOverride(viewport, &found), layer->linetypeObjectId());
    EXPECT_FALSE(found);
    overrideBy(u"ADSK_XREC_LAYER_PLOTSTYLE_OVR", u"{ADSK_LYR_PLOTSTYLE_OVERRIDE", {1, PvStringView(u"Normal")});
    found = true;
    EXPECT_EQ(layer->viewportPlotStyleOverride(viewport, &found), layer->plotStyleNameId());
    EXPECT_FALSE(found);
}

TEST_F(PvDbLayerRecordTest, TransparencyIsByAlphaOrOpaque)
{
    pvDbNewRegApp(*database, u"AcCmTransparency");
    const struct {
        std::uint32_t stored;
        std::uint32_t expected;
    } kCases[] = {
        {0x0200007F, 0x0200007F},
        // Method 1 is "by block", which a layer cannot be.
        {0x01000000, 0x020000FF},
    };
    const auto layer = addLayer(u"Glass");
    EXPECT_EQ(layer->transparency().word(), 0x020000FFu) << "without data";
    for (const auto& [stored, expected] : kCases) {
        PvResBufPtr chain = PvResBuf::create(1001, PvStringView(u"AcCmTransparency"));
        chain->setNext(PvResBuf::create(1071, static_cast<std::int32_t>(stored)));
        layer->setXData(chain);
        EXPECT_EQ(layer->transparency().word(), expected);
    }
}

TEST_F(PvDbLayerRecordTest, TheDescriptionIsTheSecondStringOfItsApplication)
{
    const auto layer = addLayer(u"Walls");
    layer->setDescription(u"Outer walls");
    EXPECT_EQ(groupsOf(layer->xData(u"AcAecLayerStandard")), (std::vector<int>{1001, 1000, 1000}));
    EXPECT_EQ(layer->xData(u"AcAecLayerStandard")->next()->getString(), u"");
    EXPECT_EQ(layer->xData(u"AcAecLayerStandard")->next()->next()->getString(), u"Outer walls");

    // A first string of the application's own stays; the description takes the place after it.
    layer->setXData(chainOf({{1001, u"AcAecLayerStandard"}, {1000, u"standard"}}));
    layer->setDescription(u"Inner walls");
    const PvResBufPtr data = layer->xData(u"AcAecLayerStandard");
    EXPECT_EQ(data->next()->getString(), u"standard");
    EXPECT_EQ(data->next()->next()->getString(), u"Inner walls");
}

} // namespace
