#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbDatabaseSummaryInfo);

PvRxClassList pvDbSummaryClasses()
{
    static constexpr const PvRxClass* kClasses[] = {PvDbDatabaseSummaryInfo::classDescriptor()};
    return kClasses;
}

namespace {

/// The properties that the drawing itself keeps; null until a file, the xrecord or a put supplies some.
struct StoredSummary {
    PvDbDatabaseSummaryInfoPtr info;
};

PvDbDatabaseSummaryInfo& storedSummary(PvDbDatabase& database)
{
    PvDbDatabaseSummaryInfoPtr& stored = database.feature<StoredSummary>().info;
    if (!stored) {
        stored = pvCreate<PvDbDatabaseSummaryInfo>();
        stored->setDatabase(&database);
    }
    return *stored;
}

/// The xrecord of R2000 and older files.
constexpr PvStringView kDwgPropsKey = u"DWGPROPS";
constexpr PvStringView kDwgPropsCookie = u"DWGPROPS COOKIE";
constexpr int kCookieGroup = 1;
constexpr int kHyperlinkBaseGroup = 1;
constexpr int kTitleGroup = 2;
constexpr int kSubjectGroup = 3;
constexpr int kAuthorGroup = 4;
constexpr int kCommentsGroup = 6;
constexpr int kKeywordsGroup = 7;
constexpr int kLastSavedByGroup = 8;
constexpr int kRevisionNumberGroup = 9;
constexpr int kFirstCustomGroup = 300;
constexpr int kCustomSlots = 10;
constexpr int kUnusedDateGroup = 40;
constexpr int kCreatedGroup = 41;
constexpr int kUpdatedGroup = 42;
constexpr int kCustomCountGroup = 90;
constexpr PvChar kCustomSeparator = u'=';

/// "key=value": the key ends at the first "=". A text without one, or of a single character, holds no pair.
void addCustomItem(PvDbDatabaseSummaryInfo& info, const PvString& text)
{
    const int separator = text.find(kCustomSeparator);
    if (separator == PvString::kNotFound || text.getLength() <= 1)
        return;
    info.addCustomProperty(text.left(separator), text.mid(separator + 1));
}

void readDwgPropsItem(PvDbDatabaseSummaryInfo& info, const PvResBuf& item)
{
    const int group = item.restype();
    if (group >= kFirstCustomGroup && group < kFirstCustomGroup + kCustomSlots)
        return addCustomItem(info, item.getString());
    switch (group) {
    case kHyperlinkBaseGroup: info.setHyperlinkBase(item.getString()); break;
    case kTitleGroup: info.setTitle(item.getString()); break;
    case kSubjectGroup: info.setSubject(item.getString()); break;
    case kAuthorGroup: info.setAuthor(item.getString()); break;
    case kCommentsGroup: info.setComments(item.getString()); break;
    case kKeywordsGroup: info.setKeywords(item.getString()); break;
    case kLastSavedByGroup: info.setLastSavedBy(item.getString()); break;
    case kRevisionNumberGroup: info.setRevisionNumber(item.getString()); break;
    default: break; // the dates and the count are not read back
    }
}

PvResBufPtr dwgPropsItems(const PvDbDatabase& database, const PvDbDatabaseSummaryInfo& info)
{
    PvResBufChain items;
    items.append(kCookieGroup, PvString(kDwgPropsCookie))
        .append(kTitleGroup, info.title())
        .append(kSubjectGroup, info.subject())
        .append(kAuthorGroup, info.author())
        .append(kCommentsGroup, info.comments())
        .append(kKeywordsGroup, info.keywords())
        .append(kLastSavedByGroup, info.lastSavedBy())
        .append(kRevisionNumberGroup, info.revisionNumber());
    const int written = std::min(info.numCustomProperties(), kCustomSlots);
    for (int i = 0; i < kCustomSlots; ++i) {
        PvString text(PvStringView(&kCustomSeparator, 1));
        if (i < written) {
            const PvDbDatabaseSummaryInfo::CustomProperty& pair = info.customProperty(i);
            text = pair.key + text + pair.value;
        }
        items.append(kFirstCustomGroup + i, text);
    }
    items.append(kUnusedDateGroup, 0.0)
        .append(kCreatedGroup, database.header().getTDCREATE().packedDate())
        .append(kUpdatedGroup, database.header().getTDUPDATE().packedDate())
        .append(kHyperlinkBaseGroup, info.hyperlinkBase())
        .append(kCustomCountGroup, std::int32_t{written});
    return items.head();
}

} // namespace

// The properties

void PvDbDatabaseSummaryInfo::addCustomProperty(const PvString& key, const PvString& value)
{
    m_custom.push_back({key, value});
}

bool PvDbDatabaseSummaryInfo::removeCustomProperty(PvStringView key)
{
    const auto found = std::ranges::find(m_custom, key, [](const CustomProperty& pair) { return pair.key.view(); });
    if (found == m_custom.end())
        return false;
    m_custom.erase(found);
    return true;
}

void PvDbDatabaseSummaryInfo::removeCustomProperty(int index)
{
    m_custom.erase(m_custom.begin() + static_cast<std::ptrdiff_t>(checkedIndex(index)));
}

bool PvDbDatabaseSummaryInfo::customProperty(PvStringView key, PvString& value) const
{
    const auto found = std::ranges::find(m_custom, key, [](const CustomProperty& pair) { return pair.key.view(); });
    value = found == m_custom.end() ? PvString() : found->value;
    return found != m_custom.end();
}

const PvDbDatabaseSummaryInfo::CustomProperty& PvDbDatabaseSummaryInfo::customProperty(int index) const
{
    return m_custom[checkedIndex(index)];
}

void PvDbDatabaseSummaryInfo::setCustomProperty(const PvString& key, const PvString& value)
{
    const auto found =
        std::ranges::find(m_custom, key.view(), [](const CustomProperty& pair) { return pair.key.view(); });
    if (found == m_custom.end())
        addCustomProperty(key, value);
    else
        found->value = value;
}

void PvDbDatabaseSummaryInfo::setCustomProperty(int index, const PvString& key, const PvString& value)
{
    if (index < 0)
        throw PvError(PvResult::InvalidIndex);
    if (static_cast<std::size_t>(index) >= m_custom.size())
        m_custom.resize(static_cast<std::size_t>(index) + 1);
    m_custom[static_cast<std::size_t>(index)] = {key, value};
}

std::size_t PvDbDatabaseSummaryInfo::checkedIndex(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_custom.size())
        throw PvError(PvResult::InvalidIndex);
    return static_cast<std::size_t>(index);
}

void PvDbDatabaseSummaryInfo::copyFrom(const PvRxObject& source)
{
    const auto* other = pvCast<PvDbDatabaseSummaryInfo>(&source);
    if (!other)
        return;
    setTitle(other->title());
    setSubject(other->subject());
    setAuthor(other->author());
    setKeywords(other->keywords());
    setComments(other->comments());
    setLastSavedBy(other->lastSavedBy());
    setRevisionNumber(other->revisionNumber());
    setHyperlinkBase(other->hyperlinkBase());
    m_custom.clear();
    for (const CustomProperty& pair : other->m_custom)
        addCustomProperty(pair.key, pair.value);
}

void PvDbDatabaseSummaryInfo::write(PvDbDwgFiler& filer) const
{
    for (const PvString* text : {&m_title, &m_subject, &m_author, &m_keywords, &m_comments, &m_lastSavedBy,
                                 &m_revisionNumber, &m_hyperlinkBase})
        filer.writeString(*text);
    filer.writeInt32(numCustomProperties());
    for (const CustomProperty& pair : m_custom) {
        filer.writeString(pair.key);
        filer.writeString(pair.value);
    }
}

void PvDbDatabaseSummaryInfo::read(PvDbDwgFiler& filer)
{
    setTitle(filer.readString());
    setSubject(filer.readString());
    setAuthor(filer.readString());
    setKeywords(filer.readString());
    setComments(filer.readString());
    setLastSavedBy(filer.readString());
    setRevisionNumber(filer.readString());
    setHyperlinkBase(filer.readString());
    m_custom.clear();
    const std::size_t count = filer.readCount(0);
    for (std::size_t i = 0; i < count; ++i) {
        PvString key = filer.readString();
        addCustomProperty(key, filer.readString());
    }
}

// The drawing's properties

PvDbDatabaseSummaryInfoPtr pvDbGetSummaryInfo(PvDbDatabase* database)
{
    if (!database)
        throw PvError(PvResult::NullObjectPointer);
    PvDbDatabaseSummaryInfoPtr copy = pvCreate<PvDbDatabaseSummaryInfo>();
    copy->setDatabase(database);
    if (const PvDbDatabaseSummaryInfoPtr& stored = database->feature<StoredSummary>().info)
        copy->copyFrom(*stored);
    return copy;
}

void pvDbPutSummaryInfo(const PvDbDatabaseSummaryInfo* info)
{
    if (!info)
        throw PvError(PvResult::NullObjectPointer);
    PvDbDatabase* database = info->database();
    if (!database)
        throw PvError(PvResult::NoDatabase);
    PvDbDatabaseSummaryInfo& stored = storedSummary(*database);
    database->checkWriteAccess(false);
    if (PvDbDwgFiler* undo = database->beginPartialUndo(PvDbDatabase::classDescriptor(), PvDbDatabaseUndoCode::Summary))
        stored.write(*undo);
    stored.copyFrom(*info);
}

void pvDbApplySummaryInfoUndo(PvDbDatabase& database, PvDbDwgFiler& filer)
{
    const PvDbDatabaseSummaryInfoPtr former = pvCreate<PvDbDatabaseSummaryInfo>();
    former->setDatabase(&database);
    former->read(filer);
    pvDbPutSummaryInfo(former.get());
}

void pvDbSummaryInfoFromDwgProps(PvDbDatabase& database)
{
    const auto root = database.getNamedObjectsDictionaryId().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    const PvDbObjectPtr entry = root ? root->getAt(kDwgPropsKey, PvDbOpenMode::Write) : nullptr;
    if (!entry)
        return;
    if (const auto* xrecord = pvCast<PvDbXrecord>(entry.get())) {
        PvDbDatabaseSummaryInfo& info = storedSummary(database);
        bool isFirst = true;
        for (const PvResBuf& item : PvResBufChain(xrecord->resBufChain())) {
            // The cookie's text is not compared: a first item of another group is data.
            if (std::exchange(isFirst, false) && item.restype() == kCookieGroup)
                continue;
            readDwgPropsItem(info, item);
        }
    }
    entry->erase();
    root->remove(kDwgPropsKey);
}

void pvDbSummaryInfoToDwgProps(PvDbDatabase& database)
{
    const PvDbDatabaseSummaryInfoPtr& stored = database.feature<StoredSummary>().info;
    if (!stored)
        return;
    const PvResBufPtr items = dwgPropsItems(database, *stored);
    const auto root = database.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (const PvDbObjectPtr entry = root->getAt(kDwgPropsKey, PvDbOpenMode::Write)) {
        auto* xrecord = pvCast<PvDbXrecord>(entry.get());
        if (!xrecord)
            throw PvError(PvResult::NotThatKindOfClass);
        xrecord->setFromResBufChain(items);
        return;
    }
    const PvDbXrecordPtr xrecord = pvCreate<PvDbXrecord>();
    xrecord->setFromResBufChain(items);
    root->setAt(kDwgPropsKey, xrecord.get());
}
