#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbObject.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarResBuf.h"
#include "kernel/db/variables/PvDbVarValue.h"

#include <optional>
#include <utility>

namespace {

constexpr int kApplicationName = 1001;
constexpr int kGroupCode = 1070;
constexpr int kControl = 1002;
constexpr int kSectionName = 1000;
constexpr PvStringView kDstyle = u"DSTYLE";
constexpr PvStringView kOpen = u"{";
constexpr PvStringView kClose = u"}";
/// Older files name an arrowhead's block in group 5, 6 or 7, where newer ones give its handle in 342, 343 or 344.
constexpr int kArrowNameGroupOffset = 337;
constexpr int kFirstArrowNameGroup = 5;
constexpr int kLastArrowNameGroup = 7;
constexpr int kNameRestype = 1000;

/// The arrowhead variable that a pair of the older name form sets, with the block of that name, found or built; none
/// for any other pair, or without a database to hold the block.
std::optional<std::pair<PvDbVar, PvDbVarValue>> arrowByName(int group, const PvResBuf& value, PvDbDatabase* database)
{
    if (group < kFirstArrowNameGroup || group > kLastArrowNameGroup || value.restype() != kNameRestype || !database)
        return std::nullopt;
    const PvDbVarInfo* arrow = pvFindDimVar(group + kArrowNameGroupOffset);
    if (!arrow)
        return std::nullopt;
    return std::pair(arrow->var, PvDbVarValue(pvDbGetArrowBlockId(value.getString(), database)));
}

bool isControl(const PvResBuf* item, PvStringView text)
{
    return item && item->restype() == kControl && item->getString() == text;
}

bool isGroupCode(const PvResBuf* item)
{
    return item && item->restype() == kGroupCode;
}

PvResBufPtr newItem(int restype, PvStringView text)
{
    return PvResBuf::create(restype, text);
}

/// "DSTYLE", "{", "}", directly behind the application's name; answers the "{".
PvResBuf* insertEmptySection(PvResBuf& application)
{
    PvResBufChain section;
    section.append(newItem(kSectionName, kDstyle)).append(newItem(kControl, kOpen)).append(newItem(kControl, kClose));
    application.insert(section.head());
    return application.next()->next().get();
}

PvDbDatabase* databaseOf(const PvDbObjectId& style, const PvDbObject& entity)
{
    return style ? style.database() : entity.database();
}

/// The style, or the standard one of the database when the style does not open as one.
PvSmartPtr<PvDbDimStyleTableRecord> openStyle(const PvDbObjectId& style, PvDbDatabase* database)
{
    if (auto record = style.openObject<PvDbDimStyleTableRecord>())
        return record;
    if (!database)
        throw PvError(PvResult::NoDatabase);
    return database->getDimStyleStandardId().safeOpenObject<PvDbDimStyleTableRecord>();
}

/// Drops the first section that the word "DSTYLE" opens, up to its "}", or to the end when that is missing.
void cutNamedSection(PvResBuf& chain)
{
    PvResBuf* before = &chain;
    while (before->next() && !(before->next()->restype() == kSectionName && before->next()->getString() == kDstyle))
        before = before->next().get();
    if (!before->next())
        return;
    PvResBuf* close = before->next().get();
    while (close && !isControl(close, kClose))
        close = close->next().get();
    before->setNext(close ? close->next() : nullptr);
}

/// The pairs in which `record` differs from `style`, in the order of the list, or null when there are none.
PvResBufPtr differingPairs(const PvDbDimVars& style, const PvDbDimVars& record)
{
    PvResBufChain pairs;
    for (const PvDbVarInfo& info : pvDimVars()) {
        const PvDbVarValue value = record.get(info.var);
        if (value == style.get(info.var))
            continue;
        pairs.append(kGroupCode, info.dxfGroup);
        pairs.append(pvDimVarToResBuf(info.var, value));
    }
    return pairs.head();
}

} // namespace

PvResBuf* pvFindDimOverrideSection(PvResBuf* chain)
{
    for (PvResBuf* item = chain; item; item = item->next().get()) {
        if (isControl(item, kOpen))
            return item;
    }
    return nullptr;
}

PvResBuf* pvFindDimOverrideValue(PvResBuf* open, int group)
{
    if (!isControl(open, kOpen))
        return nullptr;
    for (PvResBuf* item = open->next().get(); item && item->next() && !isControl(item, kClose);
         item = item->next()->next().get()) {
        if (!isGroupCode(item))
            return nullptr;
        if (item->getInt16() == group)
            return item->next().get();
    }
    return nullptr;
}

PvResBufPtr pvGetDimOverride(const PvDbObject& entity, int group)
{
    const PvResBufPtr chain = entity.xData(kPvDimOverridesApp);
    return PvResBufPtr(pvFindDimOverrideValue(pvFindDimOverrideSection(chain.get()), group));
}

bool pvHasDimOverride(const PvDbObject& entity, PvDbVar var)
{
    return pvGetDimOverride(entity, pvVarInfo(var).dxfGroup) != nullptr;
}

void pvSetDimOverride(PvDbObject& entity, int group, PvResBufPtr value)
{
    PvResBufPtr chain = entity.xData(kPvDimOverridesApp);
    if (!chain)
        chain = newItem(kApplicationName, kPvDimOverridesApp);

    PvResBuf* open = pvFindDimOverrideSection(chain.get());
    if (PvResBuf* existing = pvFindDimOverrideValue(open, group)) {
        existing->copyFrom(*value);
    } else {
        if (!open)
            open = insertEmptySection(*chain);
        PvResBufPtr pair = PvResBuf::create(kGroupCode, group);
        pair->setNext(std::move(value));
        open->insert(std::move(pair));
    }
    entity.setXData(chain);
}

void pvRemoveDimOverride(PvDbObject& entity, int group)
{
    const PvResBufPtr chain = entity.xData(kPvDimOverridesApp);
    PvResBuf* previous = pvFindDimOverrideSection(chain.get());
    if (!previous)
        return;
    for (PvResBuf* item = previous->next().get(); item && item->next(); item = previous->next().get()) {
        if (!isGroupCode(item)) {
            if (isControl(item, kClose))
                return;
            throw PvError(PvResult::BadDxfSequence);
        }
        if (item->getInt16() == group) {
            previous->setNext(item->next()->next());
            entity.setXData(chain);
            return;
        }
        previous = item->next().get();
    }
}

PvResBufPtr pvGetDimVarValue(const PvDbObjectId& style, int group, const PvDbObject& entity)
{
    if (PvResBufPtr value = pvGetDimOverride(entity, group))
        return value;
    return pvGetDimStyleValue(style, group, entity.database());
}

PvResBufPtr pvGetDimStyleValue(const PvDbObjectId& style, int group, PvDbDatabase* database)
{
    return openStyle(style, database)->dimVars().getDimVar(group);
}

PvDbObjectId pvGetDimArrowBlock(const PvDbObjectId& style, const PvDbObject& entity, int group)
{
    PvDbDatabase* database = databaseOf(style, entity);
    if (const PvResBufPtr handle = pvGetDimOverride(entity, group))
        return handle->getObjectId(database);
    if (const PvResBufPtr name = pvGetDimOverride(entity, group - kArrowNameGroupOffset))
        return pvDbGetArrowBlockId(name->getString(), database);
    // A style keeps its arrowheads by id only, so it has nothing in the older groups to fall back on.
    return pvGetDimStyleValue(style, group, database)->getObjectId(database);
}

PvResult pvApplyDimOverrides(const PvDbObjectId& style, const PvDbObject& entity, PvDbDimStyleTableRecord& target)
{
    target.checkWriteAccess();
    PvDbDatabase* database = databaseOf(style, entity);
    const PvDbObjectId source = style || !database ? style : database->getDimStyleStandardId();

    PvDbDimVars vars = target.dimVars();
    if (const PvDbObjectPtr opened = source.openObject()) {
        const auto* record = pvCast<PvDbDimStyleTableRecord>(opened.get());
        if (!record)
            throw PvError(PvResult::NotThatKindOfClass);
        vars = record->dimVars();
    }

    PvResult result = PvResult::Ok;
    const PvResBufPtr chain = entity.xData(kPvDimOverridesApp);
    const PvResBuf* open = pvFindDimOverrideSection(chain.get());
    for (const PvResBuf* item = open ? open->next().get() : nullptr; isGroupCode(item) && item->next();
         item = item->next()->next().get()) {
        const PvDbVarInfo* info = pvFindDimVar(item->getInt16());
        if (!info) {
            if (const auto arrow = arrowByName(item->getInt16(), *item->next(), database))
                vars.set(arrow->first, arrow->second);
            continue;
        }
        if (const std::optional<PvDbVarValue> value = pvDimVarFromResBuf(info->var, *item->next(), database))
            vars.set(info->var, *value);
        else
            result = PvResult::InvalidResBufWithDimensionStyleData;
    }
    target.setDimVars(vars);
    return result;
}

void pvBuildArrowBlocksNamedByOverrides(const PvDbObjectId& style, const PvDbObject& entity)
{
    PvDbDatabase* database = databaseOf(style, entity);
    const PvResBufPtr chain = entity.xData(kPvDimOverridesApp);
    const PvResBuf* open = pvFindDimOverrideSection(chain.get());
    for (const PvResBuf* item = open ? open->next().get() : nullptr; isGroupCode(item) && item->next();
         item = item->next()->next().get()) {
        if (!pvFindDimVar(item->getInt16()))
            arrowByName(item->getInt16(), *item->next(), database);
    }
}

void pvGetEffectiveDimVars(const PvDbObjectId& style, const PvDbObject& entity, PvDbDimStyleTableRecord& record)
{
    const PvResult result = pvApplyDimOverrides(style, entity, record);
    if (result == PvResult::Ok)
        return;
    if (const PvDbDatabase* database = databaseOf(style, entity))
        database->warning(result, entity.objectId());
}

void pvWriteDimOverrides(const PvDbObjectId& style, PvDbObject& entity, const PvDbDimStyleTableRecord& record)
{
    record.checkReadAccess();
    const auto styleRecord = style.safeOpenObject<PvDbDimStyleTableRecord>();
    PvResBufPtr chain = entity.xData(kPvDimOverridesApp);
    if (chain)
        cutNamedSection(*chain);

    PvResBufPtr pairs = differingPairs(styleRecord->dimVars(), record.dimVars());
    if (!pairs) {
        if (chain)
            entity.setXData(chain);
        return;
    }
    PvResBufChain section;
    section.append(newItem(kSectionName, kDstyle)).append(newItem(kControl, kOpen));
    section.append(std::move(pairs)).append(newItem(kControl, kClose));
    if (!chain)
        chain = newItem(kApplicationName, kPvDimOverridesApp);
    chain->insert(section.head());
    entity.setXData(chain);
}
