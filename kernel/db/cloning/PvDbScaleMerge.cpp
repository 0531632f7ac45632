#include "kernel/db/cloning/PvDbScaleMerge.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <map>

namespace {

constexpr double kUnitsTolerance = 1e-10;
constexpr PvStringView kXrefSuffix = u"_XREF";
constexpr PvStringView kPlainSeparator = u"_";

bool haveEqualUnits(const PvDbScale& one, const PvDbScale& other)
{
    return std::abs(one.paperUnits() - other.paperUnits()) <= kUnitsTolerance &&
           std::abs(one.drawingUnits() - other.drawingUnits()) <= kUnitsTolerance;
}

bool isDigits(PvStringView text)
{
    return !text.empty() && std::ranges::all_of(text, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

/// New names in the order they were chosen, each with the pair of its clone.
struct NewNames {
    PvArray<std::pair<PvString, PvDbIdMapPair>> entries;
    std::map<PvString, std::size_t> byName;

    bool has(const PvString& name) const { return byName.contains(name); }
    void add(const PvString& name, const PvDbIdMapPair& pair)
    {
        byName.try_emplace(name, entries.size());
        entries.emplace_back(name, pair);
    }
};

struct ScaleMerge {
    PvDbDictionary& scaleList;
    PvDbIdMapping& mapping;
    PvArray<PvDbObjectPtr>* discarded;
    /// The scales of the list by their names; ordinal order.
    std::map<PvString, PvDbObjectId> existing;
    /// Names chosen for clones with plain names, and for clones with numbered names.
    NewNames plainNames;
    NewNames numberedNames;
};

/// The existing scale stands for the clone: under policy Replace the clone takes its place and its id.
void pvDbReuseExistingScale(PvDbScale& clone, const PvDbScale& existingScale, ScaleMerge& merge, PvDbIdMapPair pair)
{
    const PvDbObjectId existing = existingScale.objectId();
    pair.value = existing;
    clone.upgradeToWrite();
    if (merge.mapping.duplicateRecordPolicy() == PvDbMergeStyle::Replace) {
        if (clone.scaleName() != existingScale.scaleName())
            clone.setScaleName(existingScale.scaleName());
        const PvDbObjectId displaced = clone.objectId();
        clone.swapIdWith(existing);
        displaced.safeOpenObject(PvDbOpenMode::Write, true)->removePersistentReactor(merge.scaleList.objectId());
        clone.addPersistentReactor(merge.scaleList.objectId());
    } else {
        clone.setOwnerId(merge.mapping.destinationDatabase()->objectId());
        if (merge.discarded)
            merge.discarded->push_back(PvDbObjectPtr(&clone));
        pair.isCloned = existingScale.isCloned();
    }
    pair.isOwnerTranslated = true;
    merge.mapping.assign(pair);
}

void pvDbAddScaleUnderNewName(PvDbDictionary& scaleList, const PvString& name, PvDbIdMapPair pair,
                              PvDbIdMapping& mapping)
{
    const auto clone = pair.value.safeOpenObject<PvDbScale>(PvDbOpenMode::Write);
    clone->removePersistentReactor(clone->ownerId());
    clone->setScaleName(name);
    scaleList.setAt(u"*A", clone.get());
    pair.isOwnerTranslated = true;
    mapping.assign(pair);
}

/// Counts up from the clone's own number until a name is free, or names an equal scale that can stand for it.
void pvDbChooseScaleName(PvDbScale& clone, const PvDbIdMapPair& pair, ScaleMerge& merge)
{
    const bool xrefNaming = !merge.mapping.auxiliaryId().isNull();
    const PvDbNumberedName split = pvDbSplitNumberedName(clone.scaleName(), xrefNaming);
    const NewNames& taken = split.isNumbered ? merge.plainNames : merge.numberedNames;
    NewNames& chosen = split.isNumbered ? merge.numberedNames : merge.plainNames;

    int counter = 1;
    if (!split.number.isEmpty()) {
        // Start at the clone's own name: the plain form writes the counter less one.
        counter = std::stoi(split.number.toUtf8()) + (xrefNaming ? 0 : 1);
    }
    for (;; ++counter) {
        const PvString candidate = pvDbFormatNumberedName(split.base, xrefNaming, counter);
        if (const auto found = merge.existing.find(candidate); found != merge.existing.end()) {
            const auto scale = found->second.safeOpenObject<PvDbScale>();
            if (haveEqualUnits(*scale, clone)) {
                pvDbReuseExistingScale(clone, *scale, merge, pair);
                return;
            }
            continue;
        }
        if (taken.has(candidate))
            continue;
        chosen.add(candidate, pair);
        return;
    }
}

} // namespace

PvDbNumberedName pvDbSplitNumberedName(const PvString& name, bool xrefNaming)
{
    const PvStringView text = name;
    if (xrefNaming) {
        if (text.size() > kXrefSuffix.size() && text.ends_with(kXrefSuffix))
            return {.base = PvString(text.substr(0, text.size() - kXrefSuffix.size())), .isNumbered = true};
        // "base_XREF(n)"
        if (text.ends_with(u')')) {
            const std::size_t open = text.rfind(u'(');
            if (open != PvStringView::npos && open > kXrefSuffix.size() &&
                text.substr(0, open).ends_with(kXrefSuffix) && isDigits(text.substr(open + 1, text.size() - open - 2)))
                return {.base = PvString(text.substr(0, open - kXrefSuffix.size())),
                        .number = PvString(text.substr(open + 1, text.size() - open - 2)),
                        .isNumbered = true};
        }
        return {.base = name};
    }
    const std::size_t separator = text.rfind(kPlainSeparator);
    if (separator != PvStringView::npos && separator > 0 && isDigits(text.substr(separator + 1)))
        return {.base = PvString(text.substr(0, separator)),
                .number = PvString(text.substr(separator + 1)),
                .isNumbered = true};
    return {.base = name};
}

PvString pvDbFormatNumberedName(const PvString& base, bool xrefNaming, int counter)
{
    if (xrefNaming)
        return counter <= 1 ? pvFormat(u"%ls_XREF", base) : pvFormat(u"%ls_XREF(%d)", base, counter);
    return counter <= 1 ? base : pvFormat(u"%ls_%d", base, counter - 1);
}

void pvDbMergeClonedScales(PvDbObjectId scaleListId, const PvArray<PvDbIdMapPair>& scalePairs, PvDbIdMapping& mapping,
                           PvArray<PvDbObjectPtr>* discarded)
{
    const auto scaleList = scaleListId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    ScaleMerge merge{.scaleList = *scaleList, .mapping = mapping, .discarded = discarded};
    for (const PvDbDictionary::Entry& entry : scaleList->entries()) {
        if (const auto scale = entry.id.openObject<PvDbScale>())
            merge.existing.try_emplace(scale->scaleName(), entry.id);
    }

    for (const PvDbIdMapPair& pair : scalePairs) {
        const auto clone = pair.value.safeOpenObject<PvDbScale>();
        const auto found = merge.existing.find(clone->scaleName());
        if (found != merge.existing.end()) {
            const auto scale = found->second.safeOpenObject<PvDbScale>();
            if (haveEqualUnits(*scale, *clone)) {
                pvDbReuseExistingScale(*clone, *scale, merge, pair);
                continue;
            }
        }
        pvDbChooseScaleName(*clone, pair, merge);
    }

    PvDbDatabase& destination = *mapping.destinationDatabase();
    for (const NewNames* names : {&merge.plainNames, &merge.numberedNames}) {
        for (const auto& [name, pair] : names->entries) {
            pvDbAddScaleUnderNewName(*scaleList, name, pair, mapping);
            pvDbAddDefaultScale(destination, *pair.value.safeOpenObject<PvDbScale>(), false);
        }
    }
}
