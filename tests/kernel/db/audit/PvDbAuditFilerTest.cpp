#include "kernel/db/audit/PvDbAuditFiler.h"

#include "kernel/db/PvDbStub.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

/// Files the values and the owned ids it is given, and fails its own audit when asked to.
class Owner : public PvDbObject
{
    PV_DECLARE_CLASS(Owner, PvDbObject);

public:
    std::vector<PvDbObjectId> owned;
    std::vector<double> values;
    std::vector<PvGePoint3d> points;
    bool failsItsAudit = false;

    void writeDwgFields(PvDbDwgFiler& filer) const override
    {
        PvDbObject::writeDwgFields(filer);
        for (const double value : values)
            filer.writeDouble(value);
        for (const PvGePoint3d& point : points)
            filer.writePoint3d(point);
        for (const PvDbObjectId id : owned)
            filer.writeHardOwnershipId(id);
    }

protected:
    void doAudit(PvDbAuditInfo& info) override
    {
        PvDbObject::doAudit(info);
        if (failsItsAudit)
            throw PvError(PvResult::InvalidInput);
    }
};

/// The same, of an application's own class.
class AppOwner : public Owner
{
    PV_DECLARE_CLASS(AppOwner, Owner);
};

// The drawing's own classes are those whose names begin so in any case.
PV_DEFINE_CLASS(Owner, .name = u"acDbTestOwner");
PV_DEFINE_CLASS(AppOwner, .name = u"AppOwner");

struct Printed : PvDbAuditInfo {
    void printError(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair) override
    {
        lines.push_back(PvString(name).toUtf8() + " | " + PvString(value).toUtf8() + " | " +
                        PvString(validation).toUtf8() + " | " + PvString(repair).toUtf8());
    }
    std::vector<std::string> lines;
};

class PvDbAuditFilerTest : public testing::Test, public TestDatabase
{
protected:
    template <class T = Owner>
    PvSmartPtr<T> addOwner()
    {
        const auto owner = pvCreate<T>();
        database->addPvDbObject(owner.get());
        return owner;
    }

    static std::string nameOf(const PvDbObject& object) { return PvString(pvDbObjectName(&object)).toUtf8(); }
    static std::string nameOf(PvDbObjectId id) { return PvString(pvDbObjectIdName(id)).toUtf8(); }

    Printed info;
    std::vector<PvDbObjectId> claimed;
    PvDbAuditFiler filer{*database, info, [this](PvDbObjectId id, PvDbReferenceType) { claimed.push_back(id); }};
};

// A magnitude of 1e100 or more, infinities too, is reported field by field; one just below, or no number at all, is
// not. Classes of other applications may file what numbers they like.
TEST_F(PvDbAuditFilerTest, ValuesTooLargeForAnyDrawingAreReportedForTheDrawingsOwnClasses)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto owner = addOwner();
    owner->values = {1e100, 9.99e99, -1e100, nan, infinity};
    owner->points = {{1e120, 0, -2e100}};
    filer.auditObject(*owner);

    const std::string name = nameOf(*owner);
    EXPECT_EQ(info.lines, (std::vector<std::string>{
                              name + " | Double - 1e+100 | Invalid | Set to 0",
                              name + " | Double - -1e+100 | Invalid | Set to 0",
                              name + " | Double - Infinity | Invalid | Set to 0",
                              name + " | X coordinate - 1e+120 | Invalid | Set to 0",
                              name + " | Z coordinate - -2e+100 | Invalid | Set to 0",
                          }));
    EXPECT_EQ(info.numErrors(), 5);
    EXPECT_EQ(filer.currentObjectId(), PvDbObjectId()) << "nothing is kept between objects";

    const auto other = addOwner<AppOwner>();
    other->values = owner->values;
    Printed quiet;
    PvDbAuditFiler otherPass(*database, quiet, [](PvDbObjectId, PvDbReferenceType) {});
    otherPass.auditObject(*other);
    EXPECT_TRUE(quiet.lines.empty());
}

// A repair refiles the object, which does not mark its graphics as changed: only the value changes.
TEST_F(PvDbAuditFilerTest, ARepairLeavesTheGraphicsAsTheyWere)
{
    const PvDbObjectId id =
        database->addPvDbObject(pvCreate<PvDbLine>(PvGePoint3d(1e120, 5, -1e101), PvGePoint3d()).get());
    const auto line = id.safeOpenObject<PvDbLine>(PvDbOpenMode::Write);
    ASSERT_FALSE(line->isModifiedGraphics());
    Printed fixing;
    fixing.setFixErrors(true);
    PvDbAuditFiler pass(*database, fixing, [](PvDbObjectId, PvDbReferenceType) {});
    pass.auditObject(*line);
    EXPECT_EQ(line->startPoint(), PvGePoint3d(0, 5, 0));
    EXPECT_EQ(fixing.numFixes(), 2);
    EXPECT_FALSE(line->isModifiedGraphics());
}

// The first ownership reference claims an object for the walk; every later one, from the same owner or another, is
// reported once for each owner. An owned object that names another owner is reported under its own name.
TEST_F(PvDbAuditFilerTest, AnObjectIsClaimedOnceAndOwnersThatClaimItAgainOrThatItDoesNotNameAreReported)
{
    const auto first = addOwner();
    const auto second = addOwner();
    const PvDbObjectId shared = database->addPvDbObject(pvCreate<PvDbPlaceHolder>().get(), first->objectId());
    const PvDbObjectId elsewhere = database->addPvDbObject(pvCreate<PvDbPlaceHolder>().get(), second->objectId());
    first->owned = {shared, shared, shared, elsewhere};
    second->owned = {shared};

    filer.auditObject(*first);
    filer.auditObject(*second);

    const auto placeholderName = nameOf(*elsewhere.safeOpenObject());
    EXPECT_EQ(
        info.lines,
        (std::vector<std::string>{
            nameOf(*first) + " | Duplicate ownership of reference " + nameOf(shared) + " | Invalid | Removed",
            placeholderName + " | Owner Id " + nameOf(second->objectId()) + " | Invalid | Set to " + nameOf(*first),
            nameOf(*second) + " | Duplicate ownership of reference " + nameOf(shared) + " | Invalid | Removed",
        }));
    EXPECT_EQ(claimed, (std::vector{shared, elsewhere}));
    EXPECT_TRUE(shared.stub()->has(PvDbStub::Flag::Visited));
}

// An object whose own audit fails is reported, erased when the audit fixes errors, and then neither filed nor
// checked; the marks of the pass go with the filer.
TEST_F(PvDbAuditFilerTest, AnObjectWhoseAuditFailsIsRemovedWhenFixingAndTheMarksGoWithTheFiler)
{
    const auto failing = addOwner();
    const PvDbObjectId owned = database->addPvDbObject(pvCreate<PvDbPlaceHolder>().get(), failing->objectId());
    failing->owned = {owned};
    failing->values = {1e200};
    failing->failsItsAudit = true;
    const PvDbObjectId failingId = failing->objectId();
    const std::string failingName = nameOf(*failing);

    {
        Printed fixing;
        fixing.setFixErrors(true);
        std::vector<PvDbObjectId> reached;
        PvDbAuditFiler pass(*database, fixing, [&](PvDbObjectId id, PvDbReferenceType) { reached.push_back(id); });
        pass.auditObject(*failing);
        EXPECT_EQ(fixing.lines, (std::vector<std::string>{failingName + " | Audit Failed | Invalid | Removed"}));
        EXPECT_EQ(fixing.numErrors(), 1);
        EXPECT_EQ(fixing.numFixes(), 1);
        EXPECT_TRUE(failingId.isErased());
        EXPECT_TRUE(reached.empty());
    }

    const auto owner = addOwner();
    owner->owned = {owned};
    {
        PvDbAuditFiler pass(*database, info, [](PvDbObjectId, PvDbReferenceType) {});
        pass.auditObject(*owner);
        EXPECT_TRUE(owned.stub()->has(PvDbStub::Flag::Visited));
    }
    EXPECT_FALSE(owned.stub()->has(PvDbStub::Flag::Visited));
}

} // namespace
