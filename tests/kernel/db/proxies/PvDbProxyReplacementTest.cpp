#include "kernel/db/proxies/PvDbProxyReplacement.h"

#include "kernel/db/PvDbClassList.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/filers/PvDbAsciiDxfFiler.h"
#include "kernel/db/filers/PvDbDxfFileFiler.h"
#include "kernel/db/values/PvResBuf.h"
#include "tests/kernel/db/entities/TestEntities.h"

#include <gtest/gtest.h>

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

/// A proxy's groups as it writes them in memory: no handle, no owner, its class by name, extended data of its own.
PvResBufPtr proxyGroups(const char16_t* className)
{
    PvResBufChain items;
    items.append(0, PvString(u"ACAD_PROXY_ENTITY"));
    items.append(100, PvString(u"AcDbProxyEntity"));
    items.append(90, std::int32_t{498});
    items.append(1, PvString(className));
    items.append(95, std::int32_t{31});
    items.append(PvResBuf::create(PvResBuf::kXDataStart));
    items.append(1001, PvString(u"KEPT_BY_THE_PROXY"));
    return items.head();
}

/// The groups that the file gets for the entity, in their order.
Groups writtenInPlaceOf(const PvDbEntity& entity, const char16_t* className)
{
    PvDbAsciiDxfFiler filer;
    filer.setDatabase(entity.database());
    filer.setVersion(DwgVersion::R2004);
    pvDbWriteDxfProxyInPlaceOf(filer, *proxyGroups(className), entity);
    const auto file = PvDbDxfFileFiler::open(std::string(filer.contents()) + "  0\nEOF\n");
    Groups groups;
    for (int code = file->nextItem(); code != 0 || groups.empty(); code = file->nextItem()) {
        std::string value = file->readString().toUtf8();
        value.erase(0, value.find_first_not_of(' '));
        groups.emplace_back(code, value);
    }
    return groups;
}

} // namespace

TEST(PvDbProxyReplacement, AProxyWrittenInAnObjectsPlaceTakesItsHandleOwnerAndClassNumber)
{
    TestDrawing drawing;
    PvDbClassList& classes = drawing.database->feature<PvDbClassList>();
    classes.addClass(PvDbLine::classDescriptor());
    classes.addClass(PvDbCircle::classDescriptor());
    const int circleNumber = classes.classNumber(PvDbCircle::classDescriptor());

    const auto inModel = pvCreate<PvDbLine>();
    drawing.modelSpace()->appendEntity(inModel);
    const auto inPaper = pvCreate<PvDbLine>();
    drawing.database->getPaperSpaceId()
        .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
        ->appendEntity(inPaper);
    // An attribute lies in a paper space through the reference that owns it.
    const auto reference = pvCreate<PvDbBlockReference>();
    drawing.database->getPaperSpaceId()
        .safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)
        ->appendEntity(reference);
    const auto attribute = pvCreate<PvDbAttribute>();
    reference->appendAttribute(attribute.get());

    const auto header = [](const PvDbEntity& entity) {
        return Groups{{0, "ACAD_PROXY_ENTITY"},
                      {5, entity.handle().toString().toUtf8()},
                      {330, entity.ownerId().getHandle().toString().toUtf8()}};
    };
    const auto rest = [](int classNumber) {
        return Groups{{100, "AcDbProxyEntity"}, {90, "498"}, {91, std::to_string(classNumber)}, {95, "31"}};
    };
    const auto joined = [](Groups first, const Groups& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const Groups inPaperSpace = {{67, "1"}};
    struct Case {
        const char* name;
        const PvDbEntity& entity;
        const char16_t* className;
        Groups expected;
    };
    const Case cases[] = {
        {"model space", *inModel, u"AcDbCircle", joined(header(*inModel), rest(circleNumber))},
        {"a name in another case", *inModel, u"ACDBCIRCLE", joined(header(*inModel), rest(circleNumber))},
        {"a class the drawing lacks", *inModel, u"AcDbWobble",
         joined(header(*inModel), rest(PvDbClassList::kFirstNumber))},
        {"paper space", *inPaper, u"AcDbCircle", joined(joined(header(*inPaper), inPaperSpace), rest(circleNumber))},
        {"an owner in paper space", *attribute, u"AcDbCircle",
         joined(joined(header(*attribute), inPaperSpace), rest(circleNumber))},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        // The proxy's own extended data stays behind: the object has none.
        EXPECT_EQ(writtenInPlaceOf(one.entity, one.className), one.expected);
    }
}
