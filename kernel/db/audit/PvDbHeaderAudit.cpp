// The audit of the database itself: its default objects, its header variables, the objects that the header refers
// to, and the two dictionaries of the named objects dictionary that the header relies on.
#include "kernel/db/audit/PvDbHeaderAudit.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbDefaultContents.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/views/PvDbUCSTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarsAudit.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/runtime/PvMessage.h"

#include <cmath>

namespace {

/// CEPSNTYPE's value when the current plot style is the one that CEPSNID names.
constexpr std::int32_t kPlotStyleById = 3;
/// A linear scale factor of dimensions this close to 0 makes every measurement 0.
constexpr double kSmallestDimlfac = 1e-7;

constexpr PvStringView kLayoutDictionaryKey = u"ACAD_LAYOUT";
constexpr PvStringView kVariableDictionaryKey = u"AcDbVariableDictionary";

/// Reports of the header, each counted as it is made, so that an error that leaves the audit loses no count.
class HeaderAudit
{
public:
    HeaderAudit(PvDbDatabase& database, PvDbAuditInfo& info) : m_database(database), m_info(info) {}

    void run()
    {
        pvDbRepairDefaultObjects(m_database, &m_info);
        pvDbAuditHeaderVariables(m_info, m_database);
        checkPlotStyleName();
        checkUcsReference(PvDbHeaderValues::KeptId::UcsOrthoRef, u"CurUcsOrthoRefId");
        checkUcsReference(PvDbHeaderValues::KeptId::PaperUcsOrthoRef, u"CurPUcsOrthoRefId");
        values().dim.audit(m_info, m_database, nullptr);
        checkDimlfac();
        checkLayouts();
        checkVariableDictionary();
    }

private:
    PvDbHeaderValues& values() { return m_database.header().stored(); }

    /// One error of the header; true when it is to be repaired.
    bool report(PvStringView name, PvStringView value, PvStringView validation, PvStringView repair)
    {
        m_info.printError(name, value, validation, repair);
        m_info.errorsFound(1);
        if (!m_info.fixErrors())
            return false;
        m_info.errorsFixed(1);
        return true;
    }

    bool reportVariable(PvStringView label, PvStringView validation, PvStringView repair)
    {
        return report(pvMessageText(PvMessage::DatabaseHeader), pvFormatMessage(PvMessage::SystemVariable, label),
                      validation, repair);
    }

    void checkPlotStyleName()
    {
        if (values().CEPSNTYPE != kPlotStyleById)
            return;
        const auto styles =
            m_database.getDictionaryId(PvDbWellKnown::PlotStyleNameDictionary, true).openObject<PvDbObject>();
        if (styles && !pvCast<PvDbDictionary>(styles))
            throw PvError_NotThatKindOfClass(styles->rxClass(), PvDbDictionary::classDescriptor());
        const auto dictionary = pvCast<PvDbDictionary>(styles);
        const PvDbObjectId style = values().CEPSNID;
        if (style.openObject<PvDbObject>() && dictionary && dictionary->has(style))
            return;
        if (reportVariable(u"PlotStyleNameId", pvMessageText(PvMessage::Invalid), u"ByLayer")) {
            values().CEPSNTYPE = 0;
            values().CEPSNID = {};
        }
    }

    void checkUcsReference(PvDbHeaderValues::KeptId which, PvStringView label)
    {
        PvDbObjectId& id = values().keptIds[static_cast<std::size_t>(which)];
        if (id.isNull() || id.openObject<PvDbUCSTableRecord>())
            return;
        if (reportVariable(label, pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToNull)))
            id = {};
    }

    /// A value that is not finite is the rules' to report.
    void checkDimlfac()
    {
        double& scale = values().dim.dimlfac;
        if (std::abs(scale) > kSmallestDimlfac || !std::isfinite(scale))
            return;
        if (reportVariable(u"Dimlfac", pvMessageText(PvMessage::NotPositive),
                           pvFormatMessage(PvMessage::SetToReal, 1.0)))
            scale = 1.0;
    }

    /// Every entry of the layout dictionary is a layout whose block points back at it. The entries to remove are
    /// collected first, so that the walk sees the dictionary as it was.
    void checkLayouts()
    {
        const auto root = m_database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>();
        const PvDbObjectId layoutsId = root->getAt(kLayoutDictionaryKey);
        if (!layoutsId)
            return;
        const auto layouts = layoutsId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        const PvString name = pvFormatMessage(PvMessage::NamedDictionary, kLayoutDictionaryKey);
        const PvString invalid = pvMessageText(PvMessage::Invalid);
        const PvString removed = pvMessageText(PvMessage::Removed);
        PvDbObjectIdArray toRemove;
        for (const PvDbDictionary::Entry& entry : layouts->entries()) {
            const PvString entryName = pvDbObjectIdName(entry.id);
            const auto layout = entry.id.openObject<PvDbLayout>(PvDbOpenMode::Write);
            if (!layout) {
                if (report(name, pvFormatMessage(PvMessage::LayoutId, entryName), invalid, removed))
                    toRemove.push_back(entry.id);
                continue;
            }
            const auto block = layout->getBlockTableRecordId().openObject<PvDbBlockTableRecord>();
            if (!block) {
                if (report(name, pvFormatMessage(PvMessage::LayoutHasInvalidBlock, entryName), invalid, removed))
                    toRemove.push_back(entry.id);
                continue;
            }
            const PvDbObjectId blockLayout = block->getLayoutId();
            if (blockLayout == entry.id)
                continue;
            const bool hasOtherLayout =
                blockLayout && layouts->has(blockLayout) && blockLayout.openObject<PvDbLayout>();
            const PvString value =
                pvFormatMessage(PvMessage::LayoutBlockDoesNotPointBack, entryName, pvDbObjectIdName(block->objectId()));
            if (!report(name, value, invalid, hasOtherLayout ? removed : pvMessageText(PvMessage::Repaired)))
                continue;
            if (hasOtherLayout) {
                toRemove.push_back(entry.id);
            } else {
                block->upgradeToWrite();
                block->setLayoutId(entry.id);
            }
        }
        for (const PvDbObjectId id : toRemove)
            layouts->remove(id);
    }

    void checkVariableDictionary()
    {
        const auto root = m_database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>();
        const auto variables = root->getAt<PvDbObject>(kVariableDictionaryKey, PvDbOpenMode::Read);
        if (!variables || pvCast<PvDbDictionary>(variables))
            return;
        if (report(pvFormatMessage(PvMessage::NamedDictionary, kVariableDictionaryKey),
                   pvFormatMessage(PvMessage::InvalidClassTypeOf, pvDbObjectName(variables.get())),
                   pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed))) {
            root->upgradeToWrite();
            root->remove(kVariableDictionaryKey);
        }
    }

    PvDbDatabase& m_database;
    PvDbAuditInfo& m_info;
};

} // namespace

void pvDbAuditHeader(PvDbDatabase& database, PvDbAuditInfo& info)
{
    HeaderAudit(database, info).run();
}
