// The audit of the override section that dimensions, leaders and tolerance frames share.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbObject.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbDimVars.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarResBuf.h"
#include "kernel/runtime/PvMessage.h"

namespace {

enum class Fault { None, WrongType, Damaged };

/// Values are judged by their type alone. A colour of an unusable type is a fault of the section, not of the value.
Fault judge(const PvDbVarInfo& info, const PvResBuf& value, PvDbDatabase* database)
{
    try {
        pvVarFromResBuf(info.var, value, database);
        return Fault::None;
    } catch (const PvError& error) {
        const bool isWrongType = error.code() == PvResult::InvalidResBuf && info.kind != PvDbVarKind::Color;
        return isWrongType ? Fault::WrongType : Fault::Damaged;
    }
}

class OverrideAudit
{
public:
    OverrideAudit(PvDbAuditInfo& info, PvDbObject& entity)
        : m_info(info), m_entity(entity), m_database(entity.database()),
          m_isMetric(m_database && m_database->header().isMetric())
    {}

    /// Answers whether the chain was changed.
    bool run(PvResBuf& chain)
    {
        PvResBuf* open = pvFindDimOverrideSection(&chain);
        bool changed = false;
        for (PvResBuf* item = open ? open->next().get() : nullptr; item && item->restype() == 1070;) {
            PvResBuf* value = item->next().get();
            if (!value) {
                changed |= reportDamaged(chain);
                break;
            }
            const PvDbVarInfo* info = pvFindDimVar(item->getInt16());
            switch (info ? judge(*info, *value, m_database) : Fault::None) {
            case Fault::None: break;
            case Fault::WrongType: changed |= reportWrongType(*info, *value); break;
            case Fault::Damaged:
                if (reportDamaged(chain))
                    return true;
                break;
            }
            item = value->next().get();
        }
        return changed;
    }

private:
    bool reportWrongType(const PvDbVarInfo& info, PvResBuf& value)
    {
        if (!report(pvFormatMessage(PvMessage::DimensionOverridesDataWithGroupCode, info.dxfGroup),
                    PvMessage::SetToDefault))
            return false;
        value.copyFrom(*pvDimVarToResBuf(info.var, pvDimMeasurementDefault(info.var, m_isMetric)));
        return true;
    }

    /// A fixing audit keeps nothing of the application but its name.
    bool reportDamaged(PvResBuf& chain)
    {
        if (!report(pvMessageText(PvMessage::DimensionOverrides), PvMessage::Removed))
            return false;
        chain.setNext(nullptr);
        return true;
    }

    bool report(PvStringView value, PvMessage repair)
    {
        return m_info.report(&m_entity, value, pvMessageText(PvMessage::Invalid), pvMessageText(repair));
    }

    PvDbAuditInfo& m_info;
    PvDbObject& m_entity;
    PvDbDatabase* m_database;
    bool m_isMetric;
};

} // namespace

void pvAuditDimOverrides(PvDbAuditInfo& info, PvDbObjectId entityId)
{
    if (const auto entity = entityId.openObject(info.fixErrors() ? PvDbOpenMode::Write : PvDbOpenMode::Read))
        pvAuditDimOverrides(info, *entity);
}

void pvAuditDimOverrides(PvDbAuditInfo& info, PvDbObject& entity)
{
    const PvResBufPtr chain = entity.xData(kPvDimOverridesApp);
    if (chain && OverrideAudit(info, entity).run(*chain))
        entity.setXData(chain);
}

bool pvAuditDimStyleId(PvDbAuditInfo& info, PvDbObject& entity, PvDbObjectId& style)
{
    const PvDbDatabase* drawing = entity.database();
    if (!drawing || style.openObject<PvDbDimStyleTableRecord>())
        return false;
    const PvDbObjectId standard = drawing->getDimStyleStandardId();
    if (!info.report(&entity, pvFormatMessage(PvMessage::DimensionStyle, pvDbObjectIdName(style)),
                     pvMessageText(PvMessage::Invalid), pvDbGetSymbolName(standard)) ||
        !standard)
        return false;
    entity.upgradeToWrite();
    entity.checkWriteAccess();
    style = standard;
    return true;
}
