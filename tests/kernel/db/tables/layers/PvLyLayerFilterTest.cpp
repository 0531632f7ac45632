#include "kernel/db/tables/layers/PvLyLayerFilter.h"

#include "kernel/db/filers/PvDbXrecDxfFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

/// The parsed form as text: terms joined by " | ", the relations of a term by " & ", each as property=pattern.
std::string shapeOf(const PvLyBoolExpr& expression)
{
    std::string shape;
    for (const PvLyAndTerm& term : expression.terms()) {
        if (!shape.empty())
            shape += " | ";
        std::string relations;
        for (const PvLyRelation& relation : term.relations)
            relations +=
                (relations.empty() ? "" : " & ") + relation.property.toUtf8() + "=" + relation.pattern.toUtf8();
        shape += relations;
    }
    return shape;
}

struct Drawing {
    Drawing() { database->initialize(); }

    PvDbObjectId addLayer(PvStringView name, int colorIndex = 7, PvLineWeight weight = PvLineWeight::ByLayer) const
    {
        const auto table = database->getLayerTableId().safeOpenObject<PvDbLayerTable>(PvDbOpenMode::Write);
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(PvString(name));
        layer->setColor(PvCmColor::fromIndex(colorIndex));
        layer->setLineweight(weight);
        return table->add(layer.get());
    }
    bool selects(const PvLyLayerFilter& filter, PvDbObjectId layerId) const
    {
        return filter.filterLayer(*layerId.safeOpenObject<PvDbLayerTableRecord>());
    }
    PvDbDictionaryPtr layerExtension() const
    {
        const auto table = database->getLayerTableId().safeOpenObject(PvDbOpenMode::Write);
        const PvDbObjectId id =
            table->extensionDictionary() ? table->extensionDictionary() : table->createExtensionDictionary();
        return id.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

PvSmartPtr<PvLyLayerFilter> filterOf(PvStringView name, PvStringView expression)
{
    auto filter = pvCreate<PvLyLayerFilter>();
    filter->setName(name);
    EXPECT_EQ(filter->setFilterExpression(expression), PvResult::Ok) << PvString(expression).toUtf8();
    return filter;
}

} // namespace

TEST(LayerFilterExpression, ParsesIntoADisjunctionOfConjunctionsFromTheLeft)
{
    const std::pair<PvStringView, std::string> good[] = {
        {u"NAME==\"A*\"", "NAME=A*"},
        {u"NAME==\"A\" OR NAME==\"B\" AND COLOR==\"1\"", "NAME=A & COLOR=1 | NAME=B & COLOR=1"},
        {u"NAME==\"A\" AND NAME==\"B\" OR COLOR==\"1\"", "NAME=A & NAME=B | COLOR=1"},
        {u"  (NAME==\"A\" or NAME==\"B\")  and  OFF==\"False\"  ", "NAME=A & OFF=False | NAME=B & OFF=False"},
        {u"NAME==\"(x)\"", "NAME=(x)"},
        {u"( NAME == \"A,B\" )", "NAME=A,B"},
        {u"()", ""},
    };
    for (const auto& [text, shape] : good) {
        std::vector<PvLyAndTerm> terms;
        EXPECT_EQ(pvLyParseFilterExpression(text, terms), PvResult::Ok) << PvString(text).toUtf8();
        EXPECT_EQ(shapeOf(PvLyBoolExpr(terms)), shape) << PvString(text).toUtf8();
    }
    const PvStringView bad[] = {
        u"NAME==\"A",                   // one quote
        u"NAME==A",                     // no quotes
        u"(NAME==\"A\"",                // unclosed
        u"NAME==\"A\" XOR NAME==\"B\"", // no connective
        u"NAME==\"A\" OR(NAME==\"B\")", // OR drops the character after it
        u"NAME==\"A\" AND",             // no term after the connective
    };
    for (const PvStringView text : bad) {
        std::vector<PvLyAndTerm> terms;
        EXPECT_EQ(pvLyParseFilterExpression(text, terms), PvResult::InvalidInput) << PvString(text).toUtf8();
    }
}

// Each AND multiplies the terms: 13 pairs of alternatives would be 8,192 terms of 13 relations each.
TEST(LayerFilterExpression, RefusesTextWhoseExpansionOrNestingHasNoBound)
{
    PvString product = u"(NAME==\"A\" OR NAME==\"B\")";
    for (int i = 1; i < 13; ++i)
        product += u" AND (NAME==\"A\" OR NAME==\"B\")";
    std::vector<PvLyAndTerm> terms;
    EXPECT_EQ(pvLyParseFilterExpression(product, terms), PvResult::InvalidInput);

    PvString nested = PvString(u"NAME==\"A\"");
    for (int i = 0; i < 5000; ++i)
        nested = u"(" + nested + u")";
    EXPECT_EQ(pvLyParseFilterExpression(nested, terms), PvResult::InvalidInput);

    PvString fine = u"(NAME==\"A\" OR NAME==\"B\")";
    for (int i = 1; i < 8; ++i)
        fine += u" AND (NAME==\"A\" OR NAME==\"B\")";
    EXPECT_EQ(pvLyParseFilterExpression(fine, terms), PvResult::Ok);
    EXPECT_EQ(terms.size(), 256u);
}

TEST(LayerFilterExpression, ARefusedExpressionLeavesThePreviousOne)
{
    const auto filter = filterOf(u"Walls", u"NAME==\"W*\"");
    EXPECT_EQ(filter->setFilterExpression(u"NAME==\"X"), PvResult::InvalidInput);
    EXPECT_EQ(filter->filterExpression(), u"NAME==\"W*\"");
    EXPECT_EQ(shapeOf(*filter->expression()), "NAME=W*");
    EXPECT_EQ(filter->setFilterExpression({}), PvResult::Ok);
    EXPECT_FALSE(filter->expression());
}

TEST(LayerFilterExpression, SelectsLayersByTheirProperties)
{
    Drawing drawing;
    const PvDbObjectId redA = drawing.addLayer(u"Apple", 1, PvLineWeight::W030);
    const PvDbObjectId redB = drawing.addLayer(u"Berry", 1);
    const PvDbObjectId blueA = drawing.addLayer(u"avocado", 5);
    struct Case {
        PvStringView expression;
        bool apple, berry, avocado;
    };
    const Case cases[] = {
        {u"NAME==\"A*\" AND COLOR==\"1\"", true, false, false},
        {u"NAME==\"A*\"", true, false, true},
        {u"LINEWEIGHT==\"0.3\"", true, false, false},
        {u"LINEWEIGHT==\"0.30\"", true, false, false},
        {u"LINEWEIGHT==\"bylayer\"", false, true, true},
        {u"COLOR==\"1,5\"", true, true, true},
        {u"name==\"nothing\"", true, true, true},
        {u"VPFROZEN==\"True\"", true, true, true},
        {u"OFF==\"False\" AND LOCKED==\"False\"", true, true, true},
        {u"LINETYPE==\"Continuous\"", true, true, true},
    };
    for (const Case& test : cases) {
        const auto filter = filterOf(u"F", test.expression);
        const std::string text = PvString(test.expression).toUtf8();
        EXPECT_EQ(drawing.selects(*filter, redA), test.apple) << text;
        EXPECT_EQ(drawing.selects(*filter, redB), test.berry) << text;
        EXPECT_EQ(drawing.selects(*filter, blueA), test.avocado) << text;
    }
}

TEST(LayerFilter, NamesWithReservedCharactersAreRefused)
{
    const auto filter = filterOf(u"Walls", {});
    for (const PvStringView name : {u"A#", u"$A", u"A*"})
        EXPECT_FALSE(filter->setName(name));
    EXPECT_EQ(filter->name(), u"Walls");
    EXPECT_FALSE(PvLyRootFilter().allowRename());
    EXPECT_TRUE(PvLyInUseFilter().isBuiltIn());
}

TEST(LayerFilterManager, ADrawingWithoutFiltersHasTheBuiltInTree)
{
    Drawing drawing;
    const PvLyLayerFilterManager manager(*drawing.database);
    PvSmartPtr<PvLyLayerFilter> root, current;
    manager.getFilters(root, current);
    EXPECT_EQ(root->name(), u"All");
    ASSERT_EQ(root->nestedFilters().size(), 1u);
    EXPECT_EQ(root->nestedFilters()[0]->name(), u"All Used Layers");
    EXPECT_EQ(current, root);
}

TEST(LayerFilterManager, SavesTheTreeAndReadsItBack)
{
    Drawing drawing;
    const PvDbObjectId wall = drawing.addLayer(u"Wall");
    drawing.layerExtension()->setAt(u"ACAD_LAYERFILTERS", pvCreate<PvDbDictionary>());
    auto root = pvCreate<PvLyRootFilter>();
    root->addNested(pvCreate<PvLyInUseFilter>());
    auto group = pvCreate<PvLyLayerGroup>();
    group->setName(u"Structure");
    group->addLayerId(wall);
    const auto nested = filterOf(u"Red", u"COLOR==\"1\"");
    group->addNested(nested);
    root->addNested(group);
    {
        PvLyLayerFilterManager manager(*drawing.database);
        manager.setFilters(root, nested);
    }
    EXPECT_FALSE(drawing.layerExtension()->has(u"ACAD_LAYERFILTERS")) << "the older form goes";

    const PvLyLayerFilterManager reader(*drawing.database);
    PvSmartPtr<PvLyLayerFilter> readRoot, current;
    reader.getFilters(readRoot, current);
    ASSERT_EQ(readRoot->nestedFilters().size(), 2u);
    const auto readGroup = pvCast<PvLyLayerGroup>(readRoot->nestedFilters()[1]);
    ASSERT_TRUE(readGroup);
    EXPECT_EQ(readGroup->name(), u"Structure");
    EXPECT_EQ(readGroup->layerIds(), PvDbObjectIdArray{wall});
    ASSERT_EQ(readGroup->nestedFilters().size(), 1u);
    EXPECT_EQ(readGroup->nestedFilters()[0]->filterExpression(), u"COLOR==\"1\"");
    EXPECT_EQ(current, readGroup->nestedFilters()[0]);
}

TEST(LayerFilterManager, SkipsDamagedFiltersAndTakesTheLastCurrentOne)
{
    Drawing drawing;
    const auto tree = pvCreate<PvDbDictionary>();
    drawing.layerExtension()->setAt(u"ACLYDICTIONARY", tree);
    const auto add = [&](PvResBufChain items) {
        const auto record = pvCreate<PvDbXrecord>();
        tree->setAt(u"*A", record);
        record->setFromResBufChain(items.head());
    };
    add(PvResBufChain().append(290, true).append(1, u"AcLyLayerFilter").append(300, u"First"));
    add(PvResBufChain().append(300, u"No class"));
    add(PvResBufChain().append(1, u"NoSuchFilter").append(300, u"Unknown"));
    add(PvResBufChain().append(290, true).append(1, u"AcLyLayerFilter").append(300, u"Second").append(301, u"bad\""));

    const PvLyLayerFilterManager manager(*drawing.database);
    PvSmartPtr<PvLyLayerFilter> root, current;
    manager.getFilters(root, current);
    ASSERT_EQ(root->nestedFilters().size(), 3u);
    EXPECT_EQ(current->name(), u"Second");
    EXPECT_TRUE(current->filterExpression().isEmpty()) << "a refused expression leaves none";

    add(PvResBufChain().append(1, u"AcDbXrecord"));
    EXPECT_EQ(errorOf([&] { manager.getFilters(root, current); }), PvResult::NotThatKindOfClass);
}

TEST(LayerFilterManager, TheOlderFlatListBecomesExpressions)
{
    Drawing drawing;
    const auto list = pvCreate<PvDbDictionary>();
    drawing.layerExtension()->setAt(u"ACAD_LAYERFILTERS", list);
    const auto add = [&](PvStringView name, PvStringView names, PvStringView colors, std::int16_t flags,
                         PvStringView weights) {
        const auto record = pvCreate<PvDbXrecord>();
        list->setAt(name, record);
        record->setFromResBufChain(PvResBufChain()
                                       .append(1, PvString(name))
                                       .append(1, PvString(names))
                                       .append(1, PvString(colors))
                                       .append(1, u"")
                                       .append(70, flags)
                                       .append(1, PvString(weights))
                                       .append(1, u"")
                                       .head());
    };
    add(u"Plans", u"A*,B*", u"*", 0x5, u"");
    add(u"Thin", u"", u"", 0, u"0.25 mm");
    add(u"Broken", u"A\"B", u"", 0, u"");

    const PvLyLayerFilterManager manager(*drawing.database);
    PvSmartPtr<PvLyLayerFilter> root, current;
    manager.getFilters(root, current);
    ASSERT_EQ(root->nestedFilters().size(), 3u) << "the filter whose expression does not parse is dropped";
    EXPECT_EQ(root->nestedFilters()[1]->filterExpression(),
              u"(NAME==\"A*\" OR NAME==\"B*\") AND OFF==\"False\" AND FROZEN==\"True\"");
    EXPECT_EQ(root->nestedFilters()[2]->filterExpression(), u"LINEWEIGHT==\"0.25\"");
}

TEST(LayerFilterManager, TheFilterDictionariesOfRealDrawingsReadThroughTheManager)
{
    REQUIRE_REAL_DRAWINGS();
    for (const char* name : {"showcase-AC1015.dxf", "showcase-AC1021.dxf", "showcase-AC1024.dxf", "showcase-AC1027.dxf",
                             "ts1-AC1015.dxf"}) {
        SCOPED_TRACE(name);
        RunningKernel kernel;
        RecordingHost host;
        const auto database = pvCreate<PvDbDatabase>(&host);
        pvDbReadFile(*database, pvSystemServices().createFile(
                                    PvString::fromUtf8((realDrawingsFolder() / "twins" / name).string())));
        const PvLyLayerFilterManager manager(*database);
        PvSmartPtr<PvLyLayerFilter> root, current;
        manager.getFilters(root, current);
        // Each keeps an empty tree, so only the built-in filters are there, and "All" is current.
        ASSERT_EQ(root->nestedFilters().size(), 1u);
        EXPECT_EQ(root->nestedFilters()[0]->name(), u"All Used Layers");
        EXPECT_EQ(current, root);
    }
}
