/// What the graphics system needs to know about drawables that only their database can tell.
#pragma once

#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/PvGiDrawable.h"
#include "kernel/runtime/PvArray.h"

#include <memory>
#include <optional>

class PvDbStub;
class PvGiPathNode;

/// What a section leaves of one drawable.
struct PvGiSectionGeometry {
    using Drawables = PvArray<PvSmartPtr<PvGiDrawable>>;

    Drawables boundaries;
    Drawables fills;
    /// What lies behind the section, and what it cuts away.
    Drawables background;
    Drawables foreground;
    /// Of the foreground, in percent.
    int faceTransparency = kDefaultTransparency;
    int edgeTransparency = kDefaultTransparency;

    static constexpr int kDefaultTransparency = 50;
};

/// Cuts each drawable once for all the views of an update.
class PvGiSectionGeometryMap : public PvRxObject
{
public:
    /// Null when the section does not cut the drawable. `path`, the path being drawn, tells apart the copies of a
    /// drawable that block references draw; the result stays the map's.
    virtual const PvGiSectionGeometry* sectionGeometry(const PvGiDrawable& section, const PvGiPathNode* path,
                                                       const PvGiDrawable& drawable,
                                                       const PvGeMatrix3d& modelToWorld) = 0;
    /// Drops every result, so that each is cut again.
    virtual void clearAll() = 0;
};

/// The kinds of drawable of which a database knows more; callers number them so.
enum class PvGiIndirectKind : int {
    Layout,
    Block,
    BlockReference,
    DrawOrder,
    LongTransaction,
    Attribute,
    UnderlayReference,
};

/// What the accessor tells of one kind of drawable. Each operation is given the drawable it answers for.
class PvGiIndirectEntityDataBase
{
public:
    virtual ~PvGiIndirectEntityDataBase() = default;
    virtual bool isValid() const { return true; }
};

class PvGiIndirectEntityDataForLayout : public PvGiIndirectEntityDataBase
{
public:
    /// Null for a null layout.
    virtual PvDbStub* blockId(const PvGiDrawable* layout) const = 0;
    /// Whether the layout shows the model space block of its own database.
    virtual bool isModelLayout(const PvGiDrawable* layout) const = 0;
    virtual bool psltscale(const PvGiDrawable* layout) const = 0;
};

class PvGiIndirectEntityDataForBlock : public PvGiIndirectEntityDataBase
{
public:
    /// Whether any block reference has entered itself in the block's list of references.
    virtual bool referencesAdded(const PvGiDrawable& block) const = 0;
    virtual bool isFromExternalReference(const PvGiDrawable& block) const = 0;
    /// The database loaded for an external reference, or null.
    virtual PvRxObject* xrefDatabase(const PvGiDrawable& block) const = 0;
    virtual bool isLayoutBlock(const PvGiDrawable& block) const = 0;
};

class PvGiIndirectEntityDataForBlockRef : public PvGiIndirectEntityDataBase
{
public:
    class AttribIterator
    {
    public:
        virtual ~AttribIterator() = default;
        virtual void start() = 0;
        virtual bool done() const = 0;
        virtual void step() = 0;
        virtual PvDbStub* objectId() const = 0;
        /// Null when the attribute does not open.
        virtual PvSmartPtr<PvGiDrawable> entity() const = 0;
    };

    virtual PvDbStub* blockId(const PvGiDrawable& reference) const = 0;
    virtual void blockTransform(PvGeMatrix3d& transform, const PvGiDrawable& reference) const = 0;
    virtual void newAttributeIterator(std::shared_ptr<AttribIterator>& iterator, const PvGiDrawable& reference,
                                      bool skipErased) const = 0;
};

class PvGiIndirectEntityDataForSortents : public PvGiIndirectEntityDataBase
{
public:
    /// The block whose draw order the table keeps.
    virtual PvDbStub* blockId(const PvGiDrawable& table) const = 0;
};

/// An edit of a block in place: its clones of the edited objects, the work set, lie in the block that it edits.
class PvGiIndirectEntityDataForLongTransaction : public PvGiIndirectEntityDataBase
{
public:
    class WorkSetIterator
    {
    public:
        virtual ~WorkSetIterator() = default;
        virtual bool done() const = 0;
        virtual void step() = 0;
        virtual PvDbStub* objectId() const = 0;
    };

    /// The block that holds the work set.
    virtual PvDbStub* transactionBlockId(const PvGiDrawable& transaction) const = 0;
    /// Whether the id is in the work set, neither removed from it nor erased.
    virtual bool isInWorkSet(const PvGiDrawable& transaction, PvDbStub* id) const = 0;
    /// Over the primary objects of the work set, the clones of those that the edit was given, and with
    /// `includeSecondary` over what was cloned with them too; removed ones only with `includeRemoved`.
    virtual void newWorkSetIterator(std::shared_ptr<WorkSetIterator>& iterator, const PvGiDrawable& transaction,
                                    bool includeRemoved, bool includeSecondary) const = 0;
    /// The edit that the database is in; null when none.
    virtual PvDbStub* currentLongTransactionId(const PvRxObject* database) const = 0;
};

/// Where a box lies from the plane of a section: the numbers that boxSideOfSection answers.
enum class PvGiSectionSide : int {
    NoPlane = -2,  ///< the drawable is no section that cuts with a plane
    Positive = -1, ///< the whole box lies on the side the normal points to
    Across = 0,    ///< the plane cuts the box, or the box lies in the plane
    Negative = 1,  ///< the whole box lies behind the plane
};

/// A protocol extension of the class of a PvGiContext. The answers given here are those for no database.
/// A database argument must be a database of the context's own kind: null answers null or false.
class PvGiIndirectEntityAccessor : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiIndirectEntityAccessor, PvRxObject);

public:
    /// Told when a database goes away, through each registration that it was given.
    class DatabaseUnloadReactor
    {
    public:
        virtual ~DatabaseUnloadReactor() = default;
        virtual void databaseUnloaded(PvRxObject& database) = 0;
    };

    virtual bool hasIndirectData(const PvGiDrawable* /*drawable*/, PvGiIndirectKind) const { return false; }
    /// Whether the drawable is a block reference; `multipleInsert`, when given, tells whether it is a multiple one.
    virtual bool isBlockReference(const PvGiDrawable& /*drawable*/, bool* /*multipleInsert*/) const { return false; }
    /// The data part of the kind. With a drawable given, null unless the drawable is of that kind.
    virtual const PvGiIndirectEntityDataBase* indirectData(const PvGiDrawable* /*drawable*/, PvGiIndirectKind) const
    {
        return nullptr;
    }
    template <class Data>
    const Data* indirectData(const PvGiDrawable* drawable, PvGiIndirectKind kind) const
    {
        return dynamic_cast<const Data*>(indirectData(drawable, kind));
    }

    /// Registers `reactor` with the database, through `registration` or else through a new one, which is returned.
    /// The registrant removes the registration from each database before the reactor goes away.
    virtual PvSmartPtr<PvRxObject> addDatabaseUnloadReactor(PvRxObject& /*database*/, PvRxObject* /*registration*/,
                                                            DatabaseUnloadReactor& /*reactor*/) const
    {
        return nullptr;
    }
    /// The registration stays alive for the other databases that it serves.
    virtual void removeDatabaseUnloadReactor(PvRxObject& /*database*/, PvRxObject& /*registration*/) const {}
    /// Before several threads read the database at once, and after.
    virtual void setMultithreadedAccess(PvRxObject* /*database*/, bool /*on*/) const {}

    virtual PvDbStub* modelSpaceBlockId(const PvRxObject* /*database*/) const { return nullptr; }
    virtual PvDbStub* paperSpaceBlockId(const PvRxObject* /*database*/) const { return nullptr; }
    /// The layout of the active paper or model block.
    virtual PvDbStub* currentLayoutId(const PvRxObject* /*database*/) const { return nullptr; }
    /// The block through which the database was loaded as an external reference.
    virtual PvDbStub* xrefBlockId(const PvRxObject* /*database*/) const { return nullptr; }
    /// Whether the drawable is an object that is a stand-in for one of a class this system does not know.
    virtual bool objectStateFlag(const PvGiDrawable& /*drawable*/) const { return false; }
    virtual bool isLiveSection(const PvGiDrawable& /*drawable*/) const { return false; }
    /// Whether the drawable is a section object, live or not.
    virtual bool isSection(const PvGiDrawable& /*drawable*/) const { return false; }
    /// The section that cuts what the block draws, and the object that holds its settings; null for both when none.
    virtual PvDbStub* liveSectionOfBlock(PvDbStub* /*blockId*/, PvDbStub*& settingsId) const
    {
        settingsId = nullptr;
        return nullptr;
    }
    /// The database that holds the object of the id; null when that is not known.
    virtual PvRxObject* databaseOfObject(PvDbStub* /*id*/) const { return nullptr; }

    /// Whether a drawable of a view is to be left out of the view's extents.
    virtual bool isIndirectDrawable(const PvGiDrawable&) const { return false; }

    /// Nothing when the section does not cut the drawable.
    virtual std::optional<PvGiSectionGeometry> sectionGeometry(const PvGiDrawable& /*section*/, const PvGiDrawable&,
                                                               const PvGeMatrix3d& /*modelToWorld*/)
    {
        return std::nullopt;
    }
    /// A map whose results this accessor's `sectionGeometry` cuts.
    virtual PvSmartPtr<PvGiSectionGeometryMap> createSectionGeometryMap();
    /// On which side of a plane section's plane the box lies, its corners within 1e-10 of the plane counting as on it.
    virtual PvGiSectionSide boxSideOfSection(const PvGiDrawable& /*section*/, const PvGePoint3d& /*min*/,
                                             const PvGePoint3d& /*max*/) const
    {
        return PvGiSectionSide::NoPlane;
    }
};
