#include "kernel/db/objects/applications/PvVLObject.h"
#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "tests/kernel/db/ObjectFields.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

TEST(VLObject, WithoutATextItFilesOnlyItsMarkerAndLength)
{
    TestDatabase drawing;
    const auto object = drawing.add<PvVLObject>().safeOpenObject<PvVLObject>(PvDbOpenMode::Write);
    object->setContent("", {PvValue(1.5)});
    const std::vector<std::string> groups = dxfGroupsOf(*object);
    const auto subclass = std::find(groups.begin(), groups.end(), "100=vlo_VL");
    EXPECT_EQ(std::vector(subclass + 1, groups.end()), (std::vector<std::string>{"90=-64512", "91=0"}));

    const auto copy = drawing.add<PvVLObject>().safeOpenObject<PvVLObject>(PvDbOpenMode::Write);
    PvDbDwgCopyFiler filer(drawing.database.get());
    object->dwgOut(filer);
    filer.seek(0);
    copy->dwgIn(filer);
    EXPECT_TRUE(copy->values().empty()) << "the values go with the text";
    EXPECT_EQ(filer.remainingBits(), 0u);
}

TEST(VLObject, AValueOfAnotherKindEndsTheReadAsAProxy)
{
    TestDatabase drawing;
    const auto object = drawing.add<PvVLObject>().safeOpenObject<PvVLObject>(PvDbOpenMode::Write);
    PvDbDwgCopyFiler filer(drawing.database.get());
    object->PvDbObject::writeDwgFields(filer);
    filer.writeInt32(-64512);
    filer.writeInt32(3);
    filer.writeInt32(2);
    filer.writeUInt8(2);
    filer.writeDouble(1.0);
    filer.writeUInt8(3);
    filer.seek(0);
    EXPECT_EQ(errorOf([&] { object->readDwgFields(filer); }), PvResult::MakeMeProxy);
}

} // namespace
