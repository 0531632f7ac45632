// The audit of a whole drawing: the header, then every object that the symbol tables and the named objects
// dictionary own, directly or through what they own, then the cycles of block references.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditFiler.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/audit/PvDbBlockCycleAudit.h"
#include "kernel/db/audit/PvDbHeaderAudit.h"
#include "kernel/db/fields/PvDbFieldList.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/runtime/PvMessage.h"

#include <deque>
#include <unordered_set>

namespace {

/// The roots of the walk, in the order of the audit: the nine symbol tables, then the named objects dictionary, whose
/// well-known entries are checked first.
constexpr PvDbWellKnown kAuditRoots[] = {
    PvDbWellKnown::RegAppTable, PvDbWellKnown::TextStyleTable,
    PvDbWellKnown::UcsTable,    PvDbWellKnown::LinetypeTable,
    PvDbWellKnown::LayerTable,  PvDbWellKnown::DimStyleTable,
    PvDbWellKnown::BlockTable,  PvDbWellKnown::ViewportTable,
    PvDbWellKnown::ViewTable,   PvDbWellKnown::NamedObjectsDictionary,
};

/// An entry of the named objects dictionary that code looks up by its key, and the class that it expects there; an
/// object of a class derived from it passes too.
struct NamedEntry {
    PvStringView key;
    const PvRxClass* expected;
    /// For a class that this system does not build, its name: an object that stands for one of it passes.
    PvStringView expectedName = {};

    PvStringView expectedClassName() const { return expected ? expected->name() : expectedName; }

    bool accepts(const PvDbObject& entry) const
    {
        if (expected)
            return entry.isKindOf(expected);
        for (const PvRxClass* level = entry.originalClass(); level; level = level->parent()) {
            if (level->name() == expectedName)
                return true;
        }
        return false;
    }
};

/// The well-known entries, in the order of the check. The header's audit checks the variable dictionary.
const NamedEntry kNamedEntries[] = {
    {u"ACAD_VBA", PvDbDictionary::classDescriptor()},
    {u"ACAD_IMAGE_VARS", PvDbRasterVariables::classDescriptor()},
    {u"ACAD_SECTION_MANAGER", nullptr, u"AcDbSectionManager"},
    {u"ACAD_BACKGROUND", PvDbDictionary::classDescriptor()},
    {u"ACAD_FIELDLIST", PvDbFieldList::classDescriptor()},
    {u"ACAD_IMAGE_DICT", PvDbDictionary::classDescriptor()},
    {u"ACAD_WIPEOUT_VARS", PvDbWipeoutVariables::classDescriptor()},
    {u"ACAD_LAYOUT", PvDbDictionary::classDescriptor()},
    {u"ACAD_PLOTSETTINGS", PvDbDictionary::classDescriptor()},
    {u"ACAD_COLOR", PvDbDictionary::classDescriptor()},
    {u"ACAD_MATERIAL", PvDbDictionary::classDescriptor()},
    {u"ACAD_VISUALSTYLE", PvDbDictionary::classDescriptor()},
    {u"ACAD_TABLESTYLE", PvDbDictionary::classDescriptor()},
    {u"ACAD_MLEADERSTYLE", PvDbDictionary::classDescriptor()},
    {u"ACAD_PLOTSTYLENAME", PvDbDictionaryWithDefault::classDescriptor()},
    {u"ACAD_GROUP", PvDbDictionary::classDescriptor()},
    {u"ACAD_MLINESTYLE", PvDbDictionary::classDescriptor()},
    {u"ACAD_SCALELIST", PvDbDictionary::classDescriptor()},
    {u"ACDBHEADERROUNDTRIPXREC", PvDbDictionary::classDescriptor()},
    {u"ACAD_2007HEADERVARS_RT", PvDbDictionary::classDescriptor()},
    {u"DWGPROPS", PvDbXrecord::classDescriptor()},
};

/// An entry of another class is reported and erased when fixing, before the walk, which passes erased objects over.
void auditNamedEntries(PvDbDatabase& database, PvDbAuditInfo& info)
{
    const PvDbObjectPtr opened = database.getNamedObjectsDictionaryId().openObject<PvDbObject>();
    if (!opened)
        return;
    const auto root = pvCast<PvDbDictionary>(opened);
    if (!root)
        throw PvError_NotThatKindOfClass(opened->rxClass(), PvDbDictionary::classDescriptor());
    const PvDbOpenMode mode = info.fixErrors() ? PvDbOpenMode::Write : PvDbOpenMode::Read;
    for (const NamedEntry& named : kNamedEntries) {
        const PvDbObjectPtr entry = root->getAt(named.key).openObject<PvDbObject>(mode);
        if (!entry || named.accepts(*entry))
            continue;
        const PvString value =
            pvFormatMessage(PvMessage::NameWithDetail, PvString(entry->rxClass()->name()), PvString(named.key));
        if (info.report(entry.get(), value, PvString(named.expectedClassName()), pvMessageText(PvMessage::Removed)))
            entry->erase();
    }
}

/// Visits each owned object once, breadth first, parents before children and in the order that their owners name
/// them: the audit filer hears each ownership reference as an object files itself out, and the walk queues the
/// objects claimed for the first time. An object that two owners claim, as in a damaged drawing, is audited from the
/// first.
class AuditWalk
{
public:
    AuditWalk(PvDbDatabase& database, PvDbAuditInfo& info)
        : m_database(database), m_info(info),
          m_filer(database, info, [this](PvDbObjectId id, PvDbReferenceType) { enqueue(id); })
    {}

    void auditFrom(PvDbObjectId root)
    {
        enqueue(root);
        while (!m_queue.empty()) {
            const PvDbObjectId id = m_queue.front();
            m_queue.pop_front();
            audit(id);
        }
    }

private:
    void enqueue(PvDbObjectId id)
    {
        if (id && !id.isErased() && id.database() == &m_database && m_seen.insert(id.stub()).second)
            m_queue.push_back(id);
    }

    void audit(PvDbObjectId id)
    {
        const PvDbObjectPtr object =
            id.openObject<PvDbObject>(m_info.fixErrors() ? PvDbOpenMode::Write : PvDbOpenMode::Read);
        if (!object)
            return;
        m_filer.auditObject(*object);
        m_info.incNumEntities();
    }

    PvDbDatabase& m_database;
    PvDbAuditInfo& m_info;
    PvDbAuditFiler m_filer;
    std::deque<PvDbObjectId> m_queue;
    std::unordered_set<const PvDbStub*> m_seen;
};

/// A drawing opened in part reads the rest of its objects first.
void loadEveryObject(PvDbDatabase& database)
{
    if (!database.hasPendingLoader())
        return;
    for (PvDbStub* stub : database.stubs().inHandleOrder()) {
        if (const PvDbObjectId id(stub); id.isPagedOut())
            id.openObject(PvDbOpenMode::Read, true);
    }
}

} // namespace

void PvDbDatabase::auditDatabase(PvDbAuditInfo* info)
{
    if (!info)
        throw PvError(PvResult::NullObjectPointer);
    loadEveryObject(*this);
    pvDbAuditHeader(*this, *info);
    info->incNumEntities();
    AuditWalk walk(*this, *info);
    for (const PvDbWellKnown root : kAuditRoots) {
        if (root == PvDbWellKnown::NamedObjectsDictionary)
            auditNamedEntries(*this, *info);
        walk.auditFrom(storedId(root));
    }
    pvDbAuditBlockReferenceCycles(*this, *info);
    info->printInfo(pvFormatMessage(PvMessage::ObjectsAudited, info->numEntities()));
    info->printInfo(pvFormatMessage(PvMessage::AuditErrorTotals, info->numErrors(), info->numFixes()));
}
