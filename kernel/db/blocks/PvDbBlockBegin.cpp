#include "kernel/db/blocks/PvDbBlockBegin.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dxf/DxfBlockNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"

PV_DEFINE_CLASS(PvDbBlockBegin, .name = u"AcDbBlockBegin", .dxfName = u"BLOCK", .appName = kCoreAppName, .dwgType = 4,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

using Block = PvDbBlockTableRecord;

namespace {

constexpr PvStringView kSubclass = u"AcDbBlockBegin";
/// The bits of group 70 that outlast a session.
constexpr std::uint8_t kFiledFlags = 0x1F;

} // namespace

void PvDbBlockBegin::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    m_name = filer.readString();
}

void PvDbBlockBegin::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    const auto block = filer.isFileFiler() ? ownerId().openObject<Block>() : nullptr;
    filer.writeString(block ? block->getName() : m_name);
}

void PvDbBlockBegin::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);

    std::uint8_t flags = 0;
    bool isUnloaded = false;
    PvGePoint3d basePoint;
    PvString path;
    PvString description;
    m_name.clear();
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 1: path = filer.readString(); break;
        case 2: m_name = filer.readString(); break;
        case 3: m_name = m_name.isEmpty() ? filer.readString() : m_name; break;
        case 4: description = filer.readString(); break;
        case 10: basePoint = filer.readPoint3d(); break;
        case 70: flags = filer.readUInt8() & kFiledFlags; break;
        case 71: isUnloaded = filer.readBool(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    if (!isDBRO() || !filer.isFileFiler())
        return;

    const PvDbBlockTableRecordPtr block = findOrAddBlock(*database(), filer.version());
    id()->setOwner(block ? block->id() : nullptr);
    if (!block)
        return;
    block->setBlockBegin(*this);
    block->setFlags(flags | (block->isAnonymous() ? static_cast<std::uint8_t>(Block::kAnonymous) : 0));
    block->setBasePoint(basePoint);
    block->setXrefPath(path);
    block->setXrefUnloaded(isUnloaded && block->isFromExternalReference());
    block->setDescription(description);
}

/// Several records of a file may share a name, as anonymous ones do: the owner, if it is named so, decides.
PvDbBlockTableRecordPtr PvDbBlockBegin::findOrAddBlock(PvDbDatabase& database, DwgVersion version) const
{
    auto block = ownerId().openObject<Block>(PvDbOpenMode::Write);
    const PvDbObjectId named = pvDbFindFileBlock(database, m_name);
    if (block && (block->objectId() == named || block->getName().equalsNoCase(m_name)))
        return block;

    PvDbObjectId known;
    if (Block::isModelSpaceName(m_name) || Block::isModelSpaceName(m_name, version))
        known = database.getModelSpaceId();
    else if (Block::isPaperSpaceName(m_name) || Block::isPaperSpaceName(m_name, version))
        known = database.getPaperSpaceId();
    if (!known)
        known = named;
    if (known)
        return known.openObject<Block>(PvDbOpenMode::Write);

    // An owner that is a space was only assumed, for want of a group 330.
    if (block && ownerId() != database.getModelSpaceId() && ownerId() != database.getPaperSpaceId()) {
        if (m_name.startsWith(u"*"))
            block->setNameFromFile(m_name, version);
        return block;
    }

    const auto table = database.getBlockTableId().openObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    if (!table)
        return nullptr;
    block = pvCreate<Block>();
    block->setNameFromFile(m_name, version);
    table->add(block.get());
    // Adding may have numbered it, but the file's references use this name.
    block->setNameFromFile(m_name, version);
    return block;
}

void PvDbBlockBegin::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeDxfGroups(filer);
}

void PvDbBlockBegin::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeDxfGroups(filer);
}

void PvDbBlockBegin::writeDxfGroups(PvDbDxfFiler& filer) const
{
    const auto block = ownerId().openObject<Block>();
    filer.writeString(2, block ? block->getName() : m_name);
    if (!block)
        return;
    filer.writeInt16(70, block->getFlags() & kFiledFlags);
    if (filer.version() >= DwgVersion::R2000Beta && block->isXrefUnloaded())
        filer.writeInt16(71, 1);
    filer.writePoint3d(10, block->basePoint());
    filer.writeString(3, block->getName());
    filer.writeString(1, block->xrefPath());
    if (filer.version() >= DwgVersion::R2000Beta)
        filer.writeStringOpt(4, block->description());
}
