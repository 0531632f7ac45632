#include "kernel/db/tables/layers/PvDbLayerTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/runtime/PvMessage.h"

#include <unordered_set>

PV_DEFINE_CLASS(PvDbLayerTable, .name = u"AcDbLayerTable", .dxfName = u"TABLE", .appName = kCoreAppName, .dwgType = 50,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

void PvDbLayerTable::generateUsageData() const
{
    checkReadAccess();
    std::unordered_set<PvDbObjectId> used;
    for (const PvDbObjectId id : database()->stubs().inHandleOrder()) {
        if (id.isErased() || id.isPagedOut())
            continue;
        if (const auto entity = id.openObject<PvDbEntity>())
            used.insert(entity->layerId());
    }
    for (const PvDbObjectId id : recordIds()) {
        if (auto* layer = pvCast<PvDbLayerTableRecord>(id.stub()->object()))
            layer->m_isInUse = used.contains(id) || id == database()->getLayerZeroId();
    }
}

void PvDbLayerTable::doAudit(PvDbAuditInfo& info)
{
    PvDbSymbolTable::doAudit(info);
    if (!getAt(PvDbSymbolName::kLayerZero) &&
        info.report(this, u"Layer 0 missing", pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Created))) {
        upgradeToWrite();
        const auto layer = pvCreate<PvDbLayerTableRecord>();
        layer->setName(PvString(PvDbSymbolName::kLayerZero));
        add(layer.get());
        if (const auto styles = database()->getPlotStyleNameDictionaryId(true).openObject<PvDbDictionaryWithDefault>())
            layer->setPlotStyleNameId(styles->defaultId());
        database()->storeId(PvDbWellKnown::LayerZero, layer->objectId());
    }
    const int index = indexOf(PvDbSymbolName::kLayerZero);
    if (index > 0 && info.report(this, pvFormat(u"Layer 0 has invalid index %d", index), pvFormat(u"Not %d", 0),
                                 pvFormatMessage(PvMessage::SetToInteger, 0))) {
        upgradeToWrite();
        moveToFront(idAt(index));
    }
}
