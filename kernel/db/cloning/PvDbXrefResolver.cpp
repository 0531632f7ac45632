#include "kernel/db/cloning/PvDbXrefResolver.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbCloneObjects.h"
#include "kernel/db/cloning/PvDbCloneTranslation.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/cloning/PvDbXrefDependents.h"
#include "kernel/db/cloning/PvDbXrefGraph.h"
#include "kernel/db/entities/PvDbObjectIterator.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/loading/PvDbReadAgain.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvWarningHold.h"
#include "kernel/runtime/text/PvRelativePath.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_set>

namespace {

constexpr PvStringView kCurrentDrawing = u"current drawing";

/// References of one host are resolved one at a time, whichever thread draws them.
struct ResolutionLock {
    std::recursive_mutex mutex;
    /// What the last resolution of each reference warned of, each shown once: every draw of the reference gives it
    /// again, so that where threads draw the host, the draw first in drawing order tells it, not the one that resolved
    /// it. Under its own lock, so that a draw of a reference resolved before waits for no other's resolution.
    std::mutex toldLock;
    std::map<PvDbObjectId, std::vector<PvHeldWarning>> told;
    /// The resolutions so far, which tell apart the warnings of a reference resolved again.
    std::uint32_t resolutions = 0;
    PvWarnedOnce shown;

    bool hasTold(PvDbObjectId block)
    {
        const std::lock_guard lock(toldLock);
        return told.contains(block);
    }
    void keep(PvDbObjectId block, std::vector<PvHeldWarning> warnings)
    {
        const PvString keyOfResolution = pvDbObjectIdName(block) + pvFormat(u"|%d|", static_cast<int>(++resolutions));
        for (std::size_t index = 0; index < warnings.size(); ++index) {
            if (!warnings[index].once)
                warnings[index].once = {&shown, keyOfResolution + pvFormat(u"%d", static_cast<int>(index))};
        }
        const std::lock_guard lock(toldLock);
        told[block] = std::move(warnings);
    }
    void tellAgain(PvDbObjectId block)
    {
        std::vector<PvHeldWarning> warnings;
        {
            const std::lock_guard lock(toldLock);
            if (const auto found = told.find(block); found != told.end())
                warnings = found->second;
        }
        for (const PvHeldWarning& warning : warnings)
            pvGiveWarning(*warning.output, warning.message, warning.once);
    }
};

void warnCircular(const PvDbDatabase& host, PvStringView from, PvStringView to)
{
    host.warning(pvFormatMessage(PvMessage::BreakingCircularReferenceFromTo, from, to));
}

void pairIds(PvDbIdMapping& mapping, PvDbObjectId source, PvDbObjectId destination)
{
    if (source && destination)
        mapping.assign({.key = source, .value = destination, .isOwnerTranslated = true});
}

/// The containers that the referenced drawing shares with its host. They are paired only while cloning, so that
/// clones join the host's tables; afterwards the referenced drawing keeps its own.
PvDbObjectIdArray containerPairs(const PvDbDatabase& drawing)
{
    return {drawing.getLayerTableId(),      drawing.getLinetypeTableId(),   drawing.getLinetypeContinuousId(),
            drawing.getLinetypeByBlockId(), drawing.getLinetypeByLayerId(), drawing.getRegAppTableId(),
            drawing.getTextStyleTableId(),  drawing.getViewTableId(),       drawing.getViewportTableId(),
            drawing.getUCSTableId(),        drawing.getBlockTableId(),      drawing.getNamedObjectsDictionaryId()};
}

void mapRootIds(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbDatabase& host)
{
    const PvDbObjectIdArray from = containerPairs(drawing);
    const PvDbObjectIdArray to = containerPairs(host);
    for (std::size_t index = 0; index < from.size(); ++index)
        pairIds(mapping, from[index], to[index]);
    // Layer 0 of a referenced drawing is the host's: what lies on it takes the colour of the host's layer.
    pairIds(mapping, drawing.getLayerZeroId(), host.getLayerZeroId());
    if (const PvDbObjectId defpoints = drawing.getLayerDefpointsId(); !defpoints.isErased())
        pairIds(mapping, defpoints, host.getLayerDefpointsId(true));
}

void unmapContainers(PvDbIdMapping& mapping, PvDbDatabase& drawing)
{
    for (const PvDbObjectId id : containerPairs(drawing))
        mapping.remove(id);
}

/// Layers come with the linetypes and text styles they point to, as records named after the reference.
void cloneLayers(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbDatabase& host)
{
    const auto layers = drawing.getLayerTableId().safeOpenObject<PvDbSymbolTable>();
    const auto hostLayers = host.getLayerTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    for (PvDbSymbolTableIterator next(*layers); !next.done(); next.step()) {
        if (const auto layer = next.getRecord(); layer && !layer->isDependent())
            layer->writeBlockClone(mapping, hostLayers.get());
    }
}

/// Registered applications merge by name into the host's table.
void cloneRegApps(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbDatabase& host)
{
    const auto apps = drawing.getRegAppTableId().safeOpenObject<PvDbSymbolTable>();
    const auto hostApps = host.getRegAppTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    for (PvDbSymbolTableIterator next(*apps); !next.done(); next.step()) {
        if (const auto app = next.getRecord())
            app->writeBlockClone(mapping, hostApps.get());
    }
}

/// The dictionary of the referenced drawing and the host's, made when the host lacks it, paired so that what the
/// drawing clones into it joins the host's.
struct PairedDictionaries {
    PvDbDictionaryPtr drawing;
    PvDbDictionaryPtr host;
};

/// Nothing when the drawing has no such dictionary.
std::optional<PairedDictionaries> pairDictionaries(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbDatabase& host,
                                                   PvDbWellKnown which)
{
    const PvDbObjectId drawingDictionary = drawing.getDictionaryId(which);
    if (drawingDictionary.isErased())
        return std::nullopt;
    const PvDbObjectId hostDictionary = host.getDictionaryId(which, true);
    mapping.assign({.key = drawingDictionary, .value = hostDictionary, .isCloned = true, .isOwnerTranslated = true});
    return PairedDictionaries{drawingDictionary.safeOpenObject<PvDbDictionary>(),
                              hostDictionary.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)};
}

/// A material of the referenced drawing that the host has by name is the host's; the others are cloned.
void mergeMaterials(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbDatabase& host)
{
    const auto dictionaries = pairDictionaries(mapping, drawing, host, PvDbWellKnown::MaterialDictionary);
    if (!dictionaries)
        return;
    PvDbDictionary& hostMaterials = *dictionaries->host;
    for (const PvDbDictionary::Entry& entry : dictionaries->drawing->entries(PvDbDictionary::Order::ByInsertion)) {
        if (const PvDbObjectId same = hostMaterials.getAt(entry.name)) {
            mapping.assign({.key = entry.id, .value = same, .isOwnerTranslated = true});
            continue;
        }
        const auto material = entry.id.openObject();
        if (!material)
            continue;
        material->writeBlockClone(mapping, &hostMaterials);
        const auto pair = mapping.lookup(entry.id);
        if (!pair || !pair->value)
            continue;
        hostMaterials.setAt(entry.name, pair->value.safeOpenObject(PvDbOpenMode::Write).get());
        mapping.assign({.key = entry.id, .value = pair->value, .isCloned = pair->isCloned, .isOwnerTranslated = true});
    }
}

/// The scales of the referenced drawing join the host's list when the ids are translated, by name.
void cloneScales(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbDatabase& host)
{
    const auto dictionaries = pairDictionaries(mapping, drawing, host, PvDbWellKnown::ScaleListDictionary);
    if (!dictionaries)
        return;
    for (const PvDbDictionary::Entry& entry : dictionaries->drawing->entries(PvDbDictionary::Order::ByInsertion)) {
        if (const auto scale = entry.id.openObject())
            scale->writeBlockClone(mapping, dictionaries->host.get());
    }
}

/// Every plot style name of the referenced drawing names a plot style of the host, which gets the names it lacks.
void mergePlotStyleNames(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbDatabase& host)
{
    const auto names =
        drawing.getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionaryWithDefault>(PvDbOpenMode::Read);
    const auto hostNames =
        host.getPlotStyleNameDictionaryId(true).safeOpenObject<PvDbDictionaryWithDefault>(PvDbOpenMode::Write);
    for (const PvDbDictionary::Entry& entry : names->entries(PvDbDictionary::Order::ByInsertion)) {
        PvDbObjectId hostEntry = hostNames->getAt(entry.name);
        if (!hostEntry)
            hostEntry = hostNames->setAt(entry.name, pvCreate<PvDbPlaceHolder>());
        mapping.assign({.key = entry.id, .value = hostEntry, .isOwnerTranslated = true});
    }
}

/// What follows the last folder or drive of a path.
PvString bareNameOf(const PvString& path)
{
    int start = 0;
    for (int index = 0; index < path.getLength(); ++index) {
        if (path[index] == u'\\' || path[index] == u'/' || path[index] == u':')
            start = index + 1;
    }
    return path.mid(start);
}

PvString withBackslashes(PvStringView path)
{
    std::u16string text(path);
    std::ranges::replace(text, u'/', u'\\');
    return PvString(std::move(text));
}

/// Up to and including the last separator; empty without one.
PvStringView folderOf(PvStringView path)
{
    const std::size_t last = path.find_last_of(u"\\/");
    return last == PvStringView::npos ? PvStringView() : path.substr(0, last + 1);
}

/// Whether a path that names a drive names the file that was found: one of another machine was found by its name
/// elsewhere, beside the drawing that nests it, say, which the host would not look in.
bool namesFoundFileByDrive(const PvString& storedPath, const PvString& found)
{
    if (!storedPath.contains(u':'))
        return false;
    const std::optional<PvString> named = pvSystemServices().resolveFile(storedPath);
    return named && *named == found;
}

/// The folder of a file as a path from the root, with backslashes. A drawing opened by a path relative to the working
/// folder, and so the files found from it, lie where that path leads from there. Nothing when the system can tell no
/// working folder, as once that folder has been deleted.
std::optional<PvString> folderFromRoot(PvStringView path)
{
    const std::filesystem::path folder(PvString(folderOf(path)).toUtf8());
    std::filesystem::path fromRoot = folder;
    if (!folder.is_absolute()) {
        std::error_code noWorkingFolder;
        fromRoot = std::filesystem::current_path(noWorkingFolder) / folder;
        if (noWorkingFolder)
            return std::nullopt;
    }
    PvString text = PvString::fromUtf8(fromRoot.string());
    if (!text.endsWith(u"/"))
        text += u'/';
    return normalizePath(withBackslashes(text));
}

/// The path that a reference found at `found` stores: relative to the host's folder where both lie under one root,
/// else the found path itself. A path that names a drive and the found file by it stays as it was.
PvString storedPathOf(const PvString& storedPath, const PvString& found, const PvDbDatabase& host)
{
    if (storedPath.isEmpty() || found.isEmpty() || namesFoundFileByDrive(storedPath, found))
        return storedPath;
    if (host.getFilename().isEmpty())
        return found;
    const auto hostFolder = folderFromRoot(host.getFilename());
    const auto foundFolder = folderFromRoot(found);
    if (hostFolder && foundFolder) {
        if (const auto relative = makeRelativePath(*hostFolder, *foundFolder))
            return *relative + PvString(PvStringView(found).substr(folderOf(found).size()));
    }
    return found;
}

/// A stored path names a folder of the machine it was drawn on: the host's search folders are searched for the
/// file's bare name as well.
PvString findXrefFile(const PvString& storedPath, const PvDbDatabase& database, const PvDbDatabase& host)
{
    PvDbHostAppServices& services = *host.appServices();
    PvString found = services.findFile(storedPath, &database, FindFileHint::ExternalReference);
    if (found.isEmpty() && &database != &host)
        found = services.findFile(storedPath, &host, FindFileHint::ExternalReference);
    if (found.isEmpty())
        found = services.findFile(bareNameOf(storedPath), &database, FindFileHint::ExternalReference);
    return found;
}

/// The host's record of a nested reference takes the path that the nesting drawing gives, unless it is loaded, or
/// inserted and still found where it points.
void updateNestedPath(PvDbBlockTableRecord& record, const PvString& path, bool isFound)
{
    if (!isFound || record.xrefPath() == path || record.xrefDatabase())
        return;
    PvDbDatabase& host = *record.database();
    if (!record.collectBlockReferenceIds().empty() &&
        !host.appServices()->findFile(record.xrefPath(), &host, FindFileHint::ExternalReference).isEmpty())
        return;
    record.setXrefPath(path);
}

/// The file that a record of the host draws: its drawing's, or the one that the host finds by its path.
PvString fileDrawnBy(const PvDbBlockTableRecord& record)
{
    if (const PvDbDatabase* drawing = record.xrefDatabase())
        return drawing->getFilename();
    PvDbDatabase& host = *record.database();
    return record.xrefPath().isEmpty()
               ? PvString()
               : host.appServices()->findFile(record.xrefPath(), &host, FindFileHint::ExternalReference);
}

/// Whether two paths name one file: alike but for letter case, or the same file reached another way (through a link,
/// from the root where the other is relative to the working folder).
bool namesSameFile(const PvString& a, const PvString& b)
{
    std::error_code error;
    return pvEqualsNoCase(a, b) ||
           std::filesystem::equivalent(std::filesystem::path(a.toUtf8()), std::filesystem::path(b.toUtf8()), error);
}

/// The host keeps one record for each name: a nested reference of a name that the host has, that names another file,
/// draws the file of that record, or that record the nested reference's file, and the picture shows one file where
/// the drawings ask for two.
void warnOfNameNamingTwoFiles(const PvDbBlockTableRecord& record, const PvString& found)
{
    const PvString drawn = found.isEmpty() ? PvString() : fileDrawnBy(record);
    if (drawn.isEmpty() || namesSameFile(drawn, found))
        return;
    record.database()->warning(
        pvFormat(u"The external references named \"%ls\" name two files, %ls and %ls, and all of "
                 u"them draw one of the two",
                 record.getName(), drawn, found));
}

/// Nested references of an earlier binding of the parent that it no longer has, and that nothing inserts, go.
void eraseStaleNestedXrefs(const PvDbObjectIdArray& nestedNow, const PvDbObjectIdArray& nestedBefore)
{
    for (auto id = nestedBefore.rbegin(); id != nestedBefore.rend(); ++id) {
        if (std::ranges::find(nestedNow, *id) != nestedNow.end())
            continue;
        const auto block = id->openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        if (block && block->collectBlockReferenceIds().empty())
            block->erase();
    }
}

void mapToPlaceholder(PvDbIdMapping& mapping, PvDbDatabase& host, PvDbObjectId key)
{
    mapping.assign(
        {.key = key, .value = pvDbXrefPlaceholderBlockId(host), .isCloned = true, .isOwnerTranslated = true});
}

/// The references of the referenced drawing become references of the host, which resolves them when it draws
/// them, from paths that it can find. Those that would draw a drawing inside itself draw the placeholder.
/// Answers the keys of those that the host draws.
PvDbObjectIdArray bindNestedXrefs(PvDbIdMapping& mapping, PvDbDatabase& drawing, PvDbBlockTableRecord& parent)
{
    PvDbDatabase& host = *parent.database();
    const auto blocks = drawing.getBlockTableId().safeOpenObject<PvDbSymbolTable>();
    const auto hostBlocks = host.getBlockTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    const auto placeholder = [&](PvDbObjectId key) { mapToPlaceholder(mapping, host, key); };
    PvDbObjectIdArray nestedKeys;
    for (PvDbSymbolTableIterator next(*blocks); !next.done(); next.step()) {
        const auto nested = pvCast<PvDbBlockTableRecord>(next.getRecord());
        if (!nested || !nested->isFromExternalReference())
            continue;
        if (nested->isOverlaidReference()) {
            placeholder(nested->objectId());
            continue;
        }
        const PvString found = findXrefFile(nested->xrefPath(), drawing, host);
        if (!found.isEmpty() && namesSameFile(found, host.getFilename())) {
            placeholder(nested->objectId());
            warnCircular(host, kCurrentDrawing, nested->getName());
            continue;
        }
        const PvString path = storedPathOf(nested->xrefPath(), found, host);
        // A clone joins the parent's nested references as it joins the host's block table; a block that the host
        // has already does so here.
        if (const auto clone = pvCast<PvDbBlockTableRecord>(nested->writeBlockClone(mapping, hostBlocks.get()))) {
            clone->setXrefNestingCount(1);
            if (!found.isEmpty())
                clone->setXrefPath(path);
        } else if (const PvDbObjectId existing = mapping.valueOf(nested->objectId())) {
            const auto record = existing.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            record->setXrefNestingCount(record->xrefNestingCount() + 1);
            warnOfNameNamingTwoFiles(*record, found);
            updateNestedPath(*record, path, !found.isEmpty());
            PvDbObjectIdArray nestedIds = parent.getNestedXrefIds();
            const bool isInserted = !nested->collectBlockReferenceIds().empty();
            if (isInserted && std::ranges::find(nestedIds, existing) == nestedIds.end()) {
                nestedIds.push_back(existing);
                parent.setNestedXrefsOfBinding(nestedIds);
            }
        }
        nestedKeys.push_back(nested->objectId());
    }
    return nestedKeys;
}

/// A reference that leads, through the host's references, back to the parent is drawn as the placeholder: each
/// edge that closes a cycle is broken once.
void breakCircularXrefs(PvDbIdMapping& mapping, PvDbBlockTableRecord& parent, const PvDbObjectIdArray& nestedKeys)
{
    // Only a reference with references of its own can close a cycle; the others need not rebuild the graph.
    if (nestedKeys.empty())
        return;
    PvDbDatabase& host = *parent.database();
    PvDbXrefGraph graph;
    PvDbXrefGraph::buildFromDatabase(host, graph);
    const PvDbXrefGraphNode* node = graph.computeCycles() ? graph.nodeForBlockRecord(parent.objectId()) : nullptr;
    if (!node)
        return;
    std::unordered_set<PvDbObjectId> onCycle;
    for (const PvDbGraphNode* target : node->cycleTargets()) {
        const auto& reference = static_cast<const PvDbXrefGraphNode&>(*target);
        onCycle.insert(reference.recordId);
        warnCircular(host, parent.getName(), reference.recordName);
    }
    for (const PvDbObjectId key : nestedKeys) {
        const PvDbObjectId value = mapping.valueOf(key);
        if (onCycle.erase(value) == 0)
            continue;
        PvDbObjectIdArray nestedIds = parent.getNestedXrefIds();
        nestedIds.remove(value);
        parent.setNestedXrefsOfBinding(nestedIds);
        mapToPlaceholder(mapping, host, key);
        if (onCycle.empty())
            return;
    }
}

/// The referenced drawing's ids that were mapped stand, from now on, for the host's objects.
void redirectMappedIds(const PvDbIdMapping& mapping)
{
    for (const PvDbIdMapPair& pair : mapping.pairs()) {
        if (pair.value && pair.key.homeDatabase() != pair.value.homeDatabase())
            pair.key.stub()->redirectTo(pair.value.stub());
    }
}

/// Takes back a binding that failed half-way: the host is as it was before the binding's transaction began.
void rollBack(PvDbIdMapping& mapping, PvDbDatabase& host, PvDbBlockTableRecord& parent,
              const PvDbObjectIdArray& nestedBefore)
{
    // Redirections live on the referenced drawing's stubs, which the host's undo does not reach.
    for (const PvDbIdMapPair& pair : mapping.pairs()) {
        if (pair.key.stub()->has(PvDbStub::Flag::Redirected))
            pair.key.stub()->clearRedirection();
    }
    try {
        host.abortTransaction();
    } catch (const PvError&) {
        // The failure that is being handled is the one to report.
    }
    if (parent.getNestedXrefIds() != nestedBefore)
        parent.setNestedXrefsOfBinding(nestedBefore);
}

/// The referenced drawing's tables hold records whose ids now stand for others: their names are looked up afresh.
void forgetRecordNames(PvDbDatabase& drawing)
{
    for (const PvDbObjectId id :
         {drawing.getLayerTableId(), drawing.getLinetypeTableId(), drawing.getTextStyleTableId()}) {
        if (const auto table = id.openObject<PvDbSymbolTable>())
            table->forgetNames();
    }
}

/// A file written to while it was read is read once more, as the drawing of a conversion is, and the host is told the
/// warnings of the reading that the reference draws, as the reference's: a missing class or a damaged header is not
/// the host's.
PvDbDatabasePtr readReferencedDrawing(PvDbDatabase& host, const PvDbBlockTableRecord& block, const PvString& path)
{
    PvDbHostAppServices& services = *host.appServices();
    const PvDbHostAppServices::WarningHold asTheReferences(services, pvDbXrefWarningHeading(block.getName(), path));
    return pvDbReadAgainIfWritten(services, [&] { return services.readFile(path); });
}

/// Binding again an attached drawing leaves the host's scales alone, and tells no reactor.
enum class Binding { Resolution, Rebinding };

std::shared_ptr<PvDbIdMapping> bindingMapping(PvDbDatabase& host, PvDbDatabase* drawing, PvDbObjectId blockId)
{
    return std::make_shared<PvDbIdMapping>(PvDbIdMapping::Settings{
        .source = drawing,
        .destination = &host,
        .context = PvDbCloneContext::XrefMerge,
        .duplicateRecordPolicy = host.header().getVISRETAIN() ? PvDbMergeStyle::Ignore : PvDbMergeStyle::Replace,
        .auxiliaryId = blockId});
}

void bind(PvDbBlockTableRecord& block, PvDbDatabase& drawing, PvDbIdMapping& mapping,
          Binding binding = Binding::Resolution)
{
    PvDbDatabase& host = *block.database();
    const PvDbObjectIdArray nestedBefore = block.getNestedXrefIds();
    if (!nestedBefore.empty())
        block.setNestedXrefsOfBinding({});
    mapRootIds(mapping, drawing, host);
    cloneRegApps(mapping, drawing, host);
    mergePlotStyleNames(mapping, drawing, host);
    mergeMaterials(mapping, drawing, host);
    pvDbXrefMapShapeStyles(mapping, block.objectId());
    cloneLayers(mapping, drawing, host);
    if (binding == Binding::Resolution)
        cloneScales(mapping, drawing, host);
    const PvDbObjectIdArray nestedKeys = bindNestedXrefs(mapping, drawing, block);
    PvDbObjectIdArray nestedNow;
    for (const PvDbObjectId key : nestedKeys)
        nestedNow.push_back(mapping.valueOf(key));
    if (binding == Binding::Resolution) {
        pvSystemEvents().fire(&PvRxEventReactor::deepCloneTranslationStarting, mapping);
        pvSystemEvents().fire(&PvEditorReactor::xrefBindTranslating, host, drawing);
    }
    pvDbTranslateClonedIds(mapping);
    breakCircularXrefs(mapping, block, nestedKeys);
    eraseStaleNestedXrefs(nestedNow, nestedBefore);
    unmapContainers(mapping, drawing);
    redirectMappedIds(mapping);
    forgetRecordNames(drawing);
}

/// The stub flags of a key that a binding's undo brings back.
constexpr PvDbStub::Flag kKeptKeyFlags[] = {PvDbStub::Flag::Redirected, PvDbStub::Flag::Mapped};

/// The whole mapping of a binding, with the flags of its keys.
void writeBinding(PvDbDwgFiler& filer, const PvDbIdMapping& mapping)
{
    pvDbWriteIdMapping(filer, mapping, [](PvDbDwgFiler& out, const PvDbIdMapPair& pair) {
        for (const PvDbStub::Flag flag : kKeptKeyFlags)
            out.writeBool(pair.key.stub()->has(flag));
    });
}

/// The mapping that `writeBinding` wrote, its keys flagged and redirected again as they were.
std::shared_ptr<PvDbIdMapping> readBinding(PvDbDwgFiler& filer)
{
    return pvDbReadIdMapping(filer, [](PvDbDwgFiler& in, const PvDbIdMapPair& pair) {
        for (const PvDbStub::Flag flag : kKeptKeyFlags) {
            if (!in.readBool() || !pair.key)
                continue;
            if (flag == PvDbStub::Flag::Redirected && pair.value)
                pair.key.stub()->redirectTo(pair.value.stub());
            else
                pair.key.stub()->set(flag);
        }
    });
}

} // namespace

PvString pvDbXrefWarningHeading(PvStringView name, PvStringView path)
{
    return pvFormat(u"In the external reference \"%ls\" (%ls): ", name, path);
}

PvResult pvDbResolveXref(PvDbBlockTableRecord& block)
{
    PvDbDatabase* host = block.database();
    if (!host)
        return PvResult::NoDatabase;
    if (block.xrefDatabase() && !block.isXrefUnloaded())
        return PvResult::Ok;
    const std::scoped_lock lock(host->feature<ResolutionLock>().mutex);
    pvDbRecordXrefResolveUndo(block);
    // Asked for, a reference that was unloaded loads again.
    if (block.isXrefUnloaded())
        block.setXrefUnloaded(false);
    if (block.xrefDatabase() || block.isResolved())
        return PvResult::Ok;

    const PvString found = findXrefFile(block.xrefPath(), *host, *host);
    if (found.isEmpty()) {
        block.setXrefFileNotFound(true);
        host->warning(pvFormat(u"The external reference \"%ls\" is not drawn: its file %ls was not found",
                               block.getName(), block.xrefPath()));
        return PvResult::FileNotFound;
    }
    // A drawing that refers to itself would draw itself within itself; like a nested reference back to the host, the
    // reference draws nothing.
    if (namesSameFile(found, host->getFilename())) {
        block.setXrefResolutionAttempted(true);
        warnCircular(*host, kCurrentDrawing, block.getName());
        return PvResult::InvalidInput;
    }

    const std::shared_ptr<PvDbIdMapping> kept = bindingMapping(*host, nullptr, block.objectId());
    PvDbIdMapping& mapping = *kept;
    const PvDbObjectIdArray nestedBefore = block.getNestedXrefIds();
    // The binding is recorded only so that a failure can take it back.
    host->beginTransaction();
    PvDbDatabasePtr drawing;
    try {
        drawing = readReferencedDrawing(*host, block, found);
        pvSystemEvents().fire(&PvEditorReactor::xrefBindStarting, *host, PvStringView(block.xrefPath()), *drawing);
        mapping.settings().source = drawing.get();
        pvSystemEvents().fire(&PvRxEventReactor::deepCloneStarting, *host, mapping);
        bind(block, *drawing, mapping);
        drawing->setXrefIdMapping(kept);
        block.setXrefDatabase(drawing.get());
        if (host->header().getVISRETAIN())
            pvDbXrefCleanUpDependents(*host, block.objectId());
        host->endTransaction();
        pvSystemEvents().fire(&PvRxEventReactor::deepCloneEnded, mapping);
        pvSystemEvents().fire(&PvEditorReactor::xrefBindEnded, *host);
        return PvResult::Ok;
    } catch (const PvError& error) {
        pvSystemEvents().fire(&PvRxEventReactor::deepCloneAborted, mapping);
        pvSystemEvents().fire(&PvEditorReactor::xrefBindAborted, drawing.get());
        rollBack(mapping, *host, block, nestedBefore);
        block.setXrefResolutionAttempted(true);
        if (error.code() == PvResult::FileNotFound)
            block.setXrefFileNotFound(true);
        host->warning(pvFormat(u"The external reference \"%ls\" is not drawn: its file %ls cannot be read: %ls",
                               block.getName(), found, error.description()));
        return error.code();
    }
}

void PvDbDatabase::rebindXrefDatabase()
{
    PvDbDatabase* host = m_xrefBlockId.database();
    if (!host)
        throw PvError(PvResult::NoDatabase);
    const auto block = m_xrefBlockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const std::shared_ptr<PvDbIdMapping> mapping = bindingMapping(*host, this, m_xrefBlockId);
    const PvDbObjectIdArray nestedBefore = block->getNestedXrefIds();
    // The redirections of the binding that this one replaces end first, or its records would stand for themselves.
    if (m_xrefIdMapping)
        releaseXrefBinding();
    checkWriteAccess(false);
    beginPartialUndo(classDescriptor(), PvDbDatabaseUndoCode::DropIdMapping);
    host->beginTransaction();
    try {
        bind(*block, *this, *mapping, Binding::Rebinding);
    } catch (const PvError&) {
        rollBack(*mapping, *host, *block, nestedBefore);
        throw;
    }
    setXrefIdMapping(mapping);
    getModelSpaceId().stub()->set(PvDbStub::Flag::Mapped);
    host->endTransaction();
}

void PvDbDatabase::releaseXrefBinding()
{
    if (!m_xrefIdMapping)
        return;
    checkWriteAccess(false);
    if (PvDbDwgFiler* undo = beginPartialUndo(classDescriptor(), PvDbDatabaseUndoCode::RestoreIdMapping))
        writeBinding(*undo, *m_xrefIdMapping);
    for (const PvDbIdMapPair& pair : m_xrefIdMapping->pairs()) {
        if (pair.key && !pair.key.isErased() && pair.key.stub()->has(PvDbStub::Flag::Redirected))
            pair.key.stub()->clearRedirection();
    }
    m_xrefIdMapping.reset();
    forgetRecordNames(*this);
    forgetStandardRecordIds();
}

void PvDbDatabase::restoreXrefBinding(PvDbDwgFiler& filer)
{
    releaseXrefBinding();
    setXrefIdMapping(readBinding(filer));
    checkWriteAccess(false);
    beginPartialUndo(classDescriptor(), PvDbDatabaseUndoCode::DropIdMapping);
    forgetRecordNames(*this);
}

void PvDbDatabase::prepareXrefForEdit()
{
    releaseXrefBinding();
}

void PvDbDatabase::updateXrefInHost()
{
    if (m_xrefBlockId.database() && !m_xrefBlockId.isErased())
        rebindXrefDatabase();
}

namespace {

/// Resolves the reference when it waits to be, keeping what the resolution warned of for the reference's draws.
/// Under the lock, so that threads that draw one reference wait for the one that resolves it. For threads, the
/// referenced drawing is made ready for them as part of its resolution, which keeps what that warned of too.
void resolveKeepingWarnings(PvDbBlockTableRecord& block, ResolutionLock& resolution, bool forThreads = false)
{
    const std::scoped_lock lock(resolution.mutex);
    if (!block.awaitsXrefResolution())
        return;
    PvHeldWarnings kept;
    try {
        const PvHeldWarnings::Scope keeping(kept);
        pvDbResolveXref(block);
        if (PvDbDatabase* drawing = block.xrefDatabase(); drawing && forThreads)
            drawing->setMultiThreadedMode(PvDbThreadingMode::Reading);
    } catch (...) {
        kept.giveOn();
        throw;
    }
    resolution.keep(block.objectId(), kept.take());
}

} // namespace

void pvDbResolveXrefOnDemand(PvDbBlockTableRecord& block)
{
    PvDbDatabase* host = block.database();
    if (!host)
        return;
    ResolutionLock& resolution = host->feature<ResolutionLock>();
    // A reference whose resolution's warnings are kept is resolved: unless it waits to be resolved again, its draw
    // waits for no other reference's resolution. Its state is read only once they are kept, which the resolution
    // that wrote it did before: a reference that another thread resolves meanwhile waits for it under the lock.
    if (!resolution.hasTold(block.objectId()) || block.awaitsXrefResolution())
        resolveKeepingWarnings(block, resolution);
    resolution.tellAgain(block.objectId());
}

void pvDbResolveXrefs(PvDbDatabase& host)
{
    ResolutionLock& resolution = host.feature<ResolutionLock>();
    // Resolving adds the references that the referenced drawings hold, so the table is walked until none waits.
    for (bool resolvedSome = true; resolvedSome;) {
        resolvedSome = false;
        const auto blocks = host.getBlockTableId().safeOpenObject<PvDbSymbolTable>();
        PvDbObjectIdArray waiting;
        for (PvDbSymbolTableIterator next(*blocks); !next.done(); next.step()) {
            const auto block = pvCast<PvDbBlockTableRecord>(next.getRecord());
            if (block && block->awaitsXrefResolution())
                waiting.push_back(block->objectId());
        }
        for (const PvDbObjectId id : waiting) {
            if (const auto block = id.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)) {
                resolveKeepingWarnings(*block, resolution);
                resolution.tellAgain(id);
                resolvedSome = resolvedSome || !block->awaitsXrefResolution();
            }
        }
    }
}

namespace {

/// The blocks that drawing the host's current layout may reach, walked down from the layout's own block as drawing
/// goes: through block references, the blocks of dimensions at the scales that the layout's viewports show, built
/// first where a dimension has none, the arrowheads of leaders and the contents and arrowheads of multileaders, into
/// the drawings of references as they are resolved, and from a sheet's viewports into model space.
/// An entity on a frozen layer draws nothing and leads nowhere; one on layer 0 inside a block lies on the layer of what
/// holds it, which was not frozen. An entity on a layer that is off still draws what it holds on other layers. Each
/// block is walked once, so that blocks that hold each other end the walk.
class BlocksToDraw
{
public:
    BlocksToDraw(PvDbDatabase& host, ResolutionLock& resolution) : m_host(host), m_resolution(resolution) {}

    void walkFrom(PvDbObjectId layoutBlock)
    {
        if (const auto block = layoutBlock.openObject<PvDbBlockTableRecord>()) {
            m_overallViewport = overallViewportOf(*block);
            m_viewports = viewportsOf(*block);
        }
        visit(layoutBlock, Level::Layout);
        while (!m_waiting.empty()) {
            const auto [blockId, level] = m_waiting.back();
            m_waiting.pop_back();
            walkBlock(blockId, level);
        }
    }

private:
    enum class Level { Layout, Nested };

    static PvDbObjectId overallViewportOf(const PvDbBlockTableRecord& block)
    {
        const auto layout = block.getLayoutId().openObject<PvDbLayout>();
        return layout ? layout->overallVportId() : PvDbObjectId();
    }

    static std::vector<PvDbObjectId> viewportsOf(const PvDbBlockTableRecord& block)
    {
        std::vector<PvDbObjectId> viewports;
        for (PvDbObjectIterator walk = block.newIterator(); !walk.done(); walk.step()) {
            if (pvCast<PvDbViewport>(walk.entity().get()))
                viewports.push_back(walk.objectId());
        }
        return viewports;
    }

    void visit(PvDbObjectId blockId, Level level)
    {
        blockId.convertToRedirectedId();
        if (blockId && m_seen.insert(blockId.stub()).second)
            m_waiting.emplace_back(blockId, level);
    }

    void walkBlock(PvDbObjectId blockId, Level level)
    {
        const auto block = blockId.openObject<PvDbBlockTableRecord>();
        if (!block)
            return;
        if (block->isFromExternalReference() || block->isOverlaidReference()) {
            // The drawing of a reference is walked from its model space, as the reference draws it.
            if (block->awaitsXrefResolution())
                resolveKeepingWarnings(*blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write), m_resolution,
                                       true);
            if (PvDbDatabase* drawing = block->xrefDatabase())
                visit(drawing->getModelSpaceId(), Level::Nested);
            return;
        }
        for (PvDbObjectIterator walk = block->newIterator(); !walk.done(); walk.step()) {
            const PvDbEntityPtr entity = walk.entity();
            if (entity && !liesOnFrozenLayer(*entity, level))
                visitBlocksOf(*entity, walk.objectId());
        }
    }

    bool liesOnFrozenLayer(const PvDbEntity& entity, Level level) const
    {
        const auto layer = entity.layerId().openObject<PvDbLayerTableRecord>();
        if (!layer || !layer->isFrozen())
            return false;
        return level == Level::Layout || layer->objectId() != m_host.getLayerZeroId();
    }

    void visitBlocksOf(const PvDbEntity& entity, PvDbObjectId entityId)
    {
        if (const auto reference = pvCast<PvDbBlockReference>(&entity))
            visit(reference->blockTableRecord(), Level::Nested);
        else if (const auto dimension = pvCast<PvDbDimension>(&entity)) {
            // Its block, which holds its arrowheads, is built now, as threads cannot build it.
            dimension->buildBlockBeforeDrawing();
            for (const PvDbObjectId block : dimension->blocksToDraw(m_viewports))
                visit(block, Level::Nested);
        } else if (const auto leader = pvCast<PvDbMLeader>(&entity)) {
            for (const PvDbObjectId block : leader->blocksToDraw())
                visit(block, Level::Nested);
        } else if (const auto leader = pvCast<PvDbLeader>(&entity)) {
            if (leader->isArrowHeadEnabled())
                visit(pvGetDimldrblk(leader->dimensionStyle(), *leader), Level::Nested);
        } else if (pvCast<PvDbViewport>(&entity) && entityId != m_overallViewport && entity.database() == &m_host)
            visit(m_host.getModelSpaceId(), Level::Layout);
    }

    PvDbDatabase& m_host;
    ResolutionLock& m_resolution;
    PvDbObjectId m_overallViewport;
    std::vector<PvDbObjectId> m_viewports;
    std::unordered_set<PvDbStub*> m_seen;
    std::vector<std::pair<PvDbObjectId, Level>> m_waiting;
};

} // namespace

void pvDbResolveXrefsToDraw(PvDbDatabase& host)
{
    // The blocks of the references nested in those resolved are the host's too: where none waits, the layout need not
    // be walked.
    const auto blocks = host.getBlockTableId().safeOpenObject<PvDbSymbolTable>();
    for (PvDbSymbolTableIterator next(*blocks); !next.done(); next.step()) {
        const auto block = pvCast<PvDbBlockTableRecord>(next.getRecord());
        if (block && block->awaitsXrefResolution()) {
            BlocksToDraw(host, host.feature<ResolutionLock>()).walkFrom(pvDbActiveLayoutBlockId(host));
            return;
        }
    }
}

namespace {

void recordXrefState(PvDbBlockTableRecord& block, PvDbDatabaseUndoCode code)
{
    PvDbDatabase* host = block.database();
    if (!host)
        throw PvError(PvResult::NoDatabase);
    host->checkWriteAccess(false);
    if (PvDbDwgFiler* undo = host->beginPartialUndo(PvDbDatabase::classDescriptor(), code)) {
        undo->writeSoftPointerId(block.objectId());
        undo->writeBool(block.xrefDatabase() != nullptr);
        undo->writeBool(block.isXrefUnloaded());
    }
}

} // namespace

void pvDbRecordXrefResolveUndo(PvDbBlockTableRecord& block)
{
    recordXrefState(block, PvDbDatabaseUndoCode::XrefResolve);
}

void pvDbRecordXrefUnloadUndo(PvDbBlockTableRecord& block)
{
    recordXrefState(block, PvDbDatabaseUndoCode::XrefUnload);
}

void pvDbApplyXrefStateUndo(PvDbDatabaseUndoCode code, PvDbDwgFiler& filer)
{
    const auto block = filer.readSoftPointerId().safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    const bool hadDrawing = filer.readBool();
    const bool wasUnloaded = filer.readBool();
    const bool undoesResolution = code == PvDbDatabaseUndoCode::XrefResolve;
    if (hadDrawing != undoesResolution) {
        // The drawing that the undone step loaded goes, or the one that it unloaded comes back.
        if (undoesResolution)
            pvDbUnloadXref(*block);
        else
            pvDbResolveXref(*block);
    } else if (block->isXrefUnloaded() != wasUnloaded) {
        // Only the mark changed; undoing that is itself undone as its opposite.
        recordXrefState(*block,
                        undoesResolution ? PvDbDatabaseUndoCode::XrefUnload : PvDbDatabaseUndoCode::XrefResolve);
    }
    if (block->isXrefUnloaded() != wasUnloaded)
        block->setXrefUnloaded(wasUnloaded);
}
