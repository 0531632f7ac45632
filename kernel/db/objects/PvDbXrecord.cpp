#include "kernel/db/objects/PvDbXrecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyReplacement.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>

PV_DEFINE_CLASS(PvDbXrecord, .name = u"AcDbXrecord", .dxfName = u"XRECORD", .appName = kCoreAppName, .dwgType = 79,
                .version = DwgVersion::R14, .proxyFlags = PvProxyFlag::kR13Format,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

using PvDxfCode::Type;

constexpr PvStringView kSubclass = u"AcDbXrecord";
constexpr std::size_t kMaxDxfTextLength = 2047;
constexpr std::size_t kDxfTextPieceLength = 255;

bool hasMergeStyle(const PvDbFiler& filer)
{
    return filer.version() >= DwgVersion::R2000Beta;
}

/// Cloning, purging and their kin must see the ids among the items. The other filers take the packed bytes.
bool needsIds(const PvDbFiler& filer)
{
    return filer.filerType() > PvDbFiler::kBagFiler;
}

bool canDxfHold(int code, DwgVersion version)
{
    if (version <= DwgVersion::R14)
        return !(code >= 290 && code <= 299) && !(code >= 370 && code <= 998);
    return version > DwgVersion::R2000 || !(code >= 420 && code <= 998);
}

} // namespace

void PvDbXrecord::setMergeStyle(PvDbMergeStyle style)
{
    checkWriteAccess();
    m_mergeStyle = style;
}

PvResBufPtr PvDbXrecord::resBufChain(PvResult* status) const
{
    checkReadAccess();
    if (!status)
        return m_items.toChain();
    try {
        *status = PvResult::Ok;
        return m_items.toChain();
    } catch (const PvError& error) {
        *status = error.code();
        return nullptr;
    }
}

void PvDbXrecord::setFromResBufChain(const PvResBufPtr& chain)
{
    checkWriteAccess();
    m_items.clear();
    m_cutTexts.clear();
    appendResBufChain(chain);
}

void PvDbXrecord::appendResBufChain(const PvResBufPtr& chain)
{
    checkWriteAccess();
    for (const PvResBuf& item : PvResBufChain(chain)) {
        if (item.restype() != PvResBuf::kNone)
            m_items.append(item);
    }
}

void PvDbXrecord::announceOwnedObjects(PvDbDwgFiler& filer) const
{
    if (!filer.isFileFiler() || !filer.database())
        return;
    try {
        for (auto item = newIterator(); !item.done(); item.next()) {
            const Type type = PvDxfCode::getType(item.curRestype());
            if (PvDxfCode::isOwnership(type))
                filer.addReference(item.getCurResbuf()->getObjectId(filer.database()), pvDbReferenceTypeOf(type));
        }
    } catch (const PvError&) {
        // Damaged items are filed as they are. Reading them, or an audit, reports the damage.
    }
}

void PvDbXrecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_cutTexts.clear();
    if (!needsIds(filer)) {
        m_items = PvDbDataItems(PvDbDataItems::Kind::Xrecord, PvDbDataItems::formOf(filer.version()),
                                filer.readBinary(filer.readInt32()));
        announceOwnedObjects(filer);
    } else if (const PvResBufPtr chain = pvDbReadResBufChain(filer)) {
        setFromResBufChain(chain);
    }
    m_mergeStyle = hasMergeStyle(filer) ? static_cast<PvDbMergeStyle>(filer.readInt16()) : PvDbMergeStyle::Ignore;
}

void PvDbXrecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    if (needsIds(filer)) {
        PvResult status; // Damaged items hold no ids that could be followed.
        pvDbWriteResBufChain(filer, resBufChain(&status));
    } else {
        announceOwnedObjects(filer);
        const PvDbDataItems items = m_items.convertedTo(PvDbDataItems::formOf(filer.version()));
        filer.writeCount(items.bytes().size());
        filer.writeBytes(items.bytes());
    }
    if (hasMergeStyle(filer))
        filer.writeInt16(static_cast<std::int16_t>(m_mergeStyle));
}

void PvDbXrecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.atSubclassData(kSubclass))
        return;
    const bool givesMergeStyle = hasMergeStyle(filer) && filer.nextIs(280);
    m_mergeStyle = givesMergeStyle ? static_cast<PvDbMergeStyle>(filer.readUInt8()) : PvDbMergeStyle::Ignore;
    m_items = PvDbDataItems(PvDbDataItems::Kind::Xrecord);
    m_cutTexts.clear();
    // A damaged record may hold thousands of such items: they are reported once.
    bool hasItemsItCannotHold = false;
    std::size_t count = 0;
    std::string unfinished;
    while (!filer.atEndOfSubclass()) {
        const PvResBufPtr item = filer.readResBuf();
        if (!m_items.canHold(item->restype())) {
            hasItemsItCannotHold = true;
            continue;
        }
        m_items.append(*item);
        keepCutText(filer, count++, unfinished);
    }
    if (hasItemsItCannotHold)
        filer.reportRepair(pvMessageText(PvMessage::XRecordContainsInvalidGroupcode), pvMessageText(PvMessage::Invalid),
                           pvMessageText(PvMessage::Removed));
}

/// Keeps the bytes of a text item that ends within a character or an escape, and of the item after it, which holds
/// the rest. `unfinished` holds what the item before left unfinished, and takes what this one leaves.
void PvDbXrecord::keepCutText(const PvDbDxfFiler& filer, std::size_t index, std::string& unfinished)
{
    PvDxfGroup group = filer.currentGroup();
    if (!group.isFromFile() || !PvDxfCode::isText(PvDxfCode::getType(group.code))) {
        unfinished.clear();
        return;
    }
    const std::string_view own = group.bytes;
    const bool continuesCutText = !unfinished.empty();
    // A piece may hold nothing but the middle of a character, whose start lies in the pieces before.
    const std::string joined = continuesCutText ? unfinished + std::string(own) : std::string();
    if (continuesCutText)
        group.bytes = joined;
    unfinished.assign(group.bytes.substr(group.bytes.size() - group.unfinishedLength(filer)));
    if (continuesCutText || !unfinished.empty())
        m_cutTexts.push_back(
            {.index = index, .bytes = std::string(own), .form = group.form, .isUtf8 = filer.hasUtf8Text()});
}

void PvDbXrecord::readDxfFieldsR12(PvDbDxfFiler&)
{
    throw PvError(PvResult::NotApplicable);
}

void PvDbXrecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    if (hasMergeStyle(filer) && m_mergeStyle != PvDbMergeStyle::NotApplicable)
        filer.writeInt8(280, static_cast<std::int8_t>(m_mergeStyle));
    for (auto item = newIterator(); !item.done(); item.next())
        writeDxfItem(filer, *item.getCurResbuf());
}

void PvDbXrecord::writeDxfItem(PvDbDxfFiler& filer, const PvResBuf& item) const
{
    if (PvDxfCode::isOwnership(item.type()) && item.getObjectId(filer.database()).isNull())
        return;
    if (item.type() != Type::String || item.getString().size() <= kMaxDxfTextLength || !filer.isFileFiler()) {
        filer.writeResBuf(item);
        return;
    }
    if (database())
        database()->warning(PvError_WithId(PvResult::StringTooLong, objectId()).description());
    const PvStringView text = item.getString();
    for (std::size_t start = 0; start < text.size(); start += kDxfTextPieceLength)
        filer.writeString(item.restype(), text.substr(start, kDxfTextPieceLength));
}

void PvDbXrecord::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    if (m_mergeStyle < PvDbMergeStyle::NotApplicable || m_mergeStyle > PvDbMergeStyle::UnmangleName) {
        if (info.report(this, pvFormatMessage(PvMessage::DuplicateRecordCloningMergeFlag, m_mergeStyle),
                        pvFormatMessage(PvMessage::NotInIntegerRange, PvDbMergeStyle::NotApplicable,
                                        PvDbMergeStyle::UnmangleName),
                        pvFormatMessage(PvMessage::SetToInteger, PvDbMergeStyle::Ignore)))
            setMergeStyle(PvDbMergeStyle::Ignore);
    }

    PvResult status;
    resBufChain(&status);
    if (status == PvResult::Ok)
        return;
    const PvString damage = status == PvResult::InvalidGroupCode
                                ? pvMessageText(PvMessage::XRecordContainsInvalidGroupcode)
                                : pvMessageText(status);
    if (info.report(this, damage, pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed)))
        setFromResBufChain(nullptr);
}

bool PvDbXrecord::hasItemsTheDxfCannotHold(const PvDbConversion& to) const
{
    if (to.format != PvDbFileType::Dxf || to.version > DwgVersion::R2000)
        return false;
    PvResult status; // Damaged items are left for the audit.
    for (const PvResBuf& item : PvResBufChain(resBufChain(&status))) {
        if (!canDxfHold(item.restype(), to.version))
            return true;
    }
    return false;
}

void PvDbXrecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    // An older DXF file keeps items that it has no codes for only in a proxy, while the host keeps round-trip data.
    if (to.version <= DwgVersion::R12 || (hasItemsTheDxfCannotHold(to) && !database()->savesRoundTrip()))
        erase();
}

PvDbObject::Replacement PvDbXrecord::replacementForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12 || !database()->savesRoundTrip() || !hasItemsTheDxfCannotHold(to))
        return {};
    return {.object = pvCreateProxyReplacement(*this, to.version)};
}

PvDbXrecordPtr pvDbXrecordAtPath(PvDbObject& object, std::span<const PvStringView> path, bool create,
                                 PvDbMergeStyle style)
{
    if (path.empty())
        throw PvError(PvResult::InvalidInput);
    PvDbObjectId id = object.extensionDictionary();
    if (!id && create)
        id = object.createExtensionDictionary();

    for (std::size_t level = 0; id && level < path.size(); ++level) {
        const PvDbObjectId dictionaryId = id;
        id = dictionaryId.safeOpenObject<PvDbDictionary>()->getAt(path[level]);
        if (id || !create)
            continue;
        const auto dictionary = dictionaryId.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        if (level + 1 == path.size()) {
            const auto xrecord = pvCreate<PvDbXrecord>();
            xrecord->setMergeStyle(style);
            dictionary->setAt(path[level], xrecord.get());
            return xrecord;
        }
        id = dictionary->setAt(path[level], pvCreate<PvDbDictionary>().get());
    }
    return id ? id.safeOpenObject<PvDbXrecord>(PvDbOpenMode::Write) : nullptr;
}
