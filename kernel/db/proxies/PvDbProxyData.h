/// What a proxy keeps of a record whose class this system cannot read: the bits behind the common fields.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/PvDbStub.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/proxies/PvDbProxyRestore.h"
#include "kernel/db/proxies/PvDbProxyWrappers.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvError.h"

#include <utility>

class PvDbDxfFiler;
class PvRxClass;

struct PvDbProxyData {
    /// The DWG type numbers that stand for the two kinds of proxy.
    static constexpr std::int32_t kEntityType = 498;
    static constexpr std::int32_t kObjectType = 499;

    /// The class that the proxy stands for; null when the file named none.
    const PvRxClass* originalClass = nullptr;
    /// The fields' data and texts as they are in the file, and the references that follow them, in their order.
    PvBinaryData data;
    std::uint64_t dataBits = 0;
    PvBinaryData text;
    std::uint64_t textBits = 0;
    PvArray<PvDbObjectId> references;
    /// The DWG version of the data in the low 16 bits, its maintenance release in the high ones.
    std::int32_t dataFormat = 0;
    /// The data are the DXF groups of the class, as files up to R14 keep them.
    bool dataIsDxf = false;
    /// The class number that a DXF file gave, where no class could be found for it.
    std::int32_t fileClassNumber = 0;
    /// Read from a record that files before R14 mark as a zombie's, whose class waits in the extended data.
    bool isDxfZombie = false;
    /// The last answer of `canWriteOriginalData`: while it holds, the proxy files itself as its original class.
    bool passesThrough = false;

    /// Whether the kept data may go out as they came in: only to a file of their own kind, DWG or DXF, and of their
    /// own version or, for data of an older one, of a version up to R14.
    bool canWriteOriginalData(const PvDbFiler& filer);
    /// The DWG type under which a proxy of the original class is filed.
    std::int32_t dwgProxyType() const;

    /// The class, format and form that a record typed as a proxy names before the data. A class number that the
    /// drawing's list lacks throws NoClassId.
    void readClassHeader(PvDbDwgFiler& filer);
    /// The version of the data.
    DwgVersion dataVersion() const { return static_cast<DwgVersion>(dataFormat & 0xFFFF); }
    /// Data of R2007 on kept in an older file hold their texts at their end: they move to `text`. Throws
    /// ObjectImproperlyRead where the data end in no such layout, and leaves the data as they were.
    void splitTexts();
    /// The same for the data of a record, whose filer hears where they cannot be split.
    void splitTextsOfRecord(const PvDbFiler& filer);
    /// Whether a record of a file of that version keeps these data with their texts among their bits.
    bool isOldRecordOfNewerData(DwgVersion fileVersion) const;
    /// Data of the filer's own version, in DWG form.
    void setFormatOf(const PvDbDwgFiler& filer);
    /// Takes in what the filer has left, if it is a file's record.
    void readRemainder(PvDbDwgFiler& filer);
    /// For copies in memory: everything, in a layout of their own.
    void readForCopy(PvDbDwgFiler& filer);
    void writeForCopy(PvDbDwgFiler& filer) const;

    /// The groups after the proxy's marker; the graphics, if `graphics` is given, go there. A record of a class that
    /// this system lacks, and a proxy's record whose data follow as groups, keep those groups as data in DXF form.
    void readDxf(PvDbDxfFiler& filer, PvBinaryData* graphics);
    /// The rest of the object's groups, up to its extended data, become the data, in DXF form.
    void readClassDxf(PvDbDxfFiler& filer);
    /// The marker and the groups. `graphics` is null for an object; an entity's empty graphics are written as the
    /// empty stream.
    void writeDxf(PvDbDxfFiler& filer, std::span<const std::uint8_t>* graphics) const;
};

/// The clone contexts in which a proxy goes along although its class forbids cloning.
constexpr bool isTransferContext(PvDbCloneContext context)
{
    using enum PvDbCloneContext;
    return context == XrefInsert || context == XrefBind || context == MoveToDatabase || context == CopyToDatabase ||
           context == XrefMerge;
}

/// What proxy entities and proxy objects have in common: `class PvDbProxyEntity : public PvDbProxy<PvDbEntity>`;
/// the parent in PV_DECLARE_CLASS stays the base.
template <class Base>
class PvDbProxy : public Base
{
public:
    /// The proxy's own class while the file has named none.
    const PvRxClass* originalClass() const override
    {
        return m_proxy.originalClass ? m_proxy.originalClass : this->rxClass();
    }
    void setOriginalClass(const PvRxClass* rxClass) override { m_proxy.originalClass = rxClass; }
    const PvDbProxyData& proxyData() const { return this->checked(m_proxy); }
    /// For a proxy that is made, not read.
    void setProxyData(PvDbProxyData data) { m_proxy = std::move(data); }

    /// The bits of PvProxyFlag that the proxied class allows; none while the file has named no class.
    std::uint32_t proxyFlags() const
    {
        const PvRxClass* const original = this->checked(m_proxy).originalClass;
        return original ? original->proxyFlags() : 0;
    }
    bool allows(std::uint32_t flag) const { return (proxyFlags() & flag) != 0; }
    void markDxfZombie() { m_proxy.isDxfZombie = true; }
    /// What every object or entity has, without what the proxy keeps.
    void writeCommonFields(PvDbDwgFiler& filer) const { Base::writeDwgFields(filer); }

    void readDwgFields(PvDbDwgFiler& filer) override
    {
        Base::readDwgFields(filer);
        if (filer.isFileFiler()) {
            // A record typed as a proxy, not as the class that it stands for, names that class itself.
            if (m_proxy.originalClass == this->rxClass())
                m_proxy.readClassHeader(filer);
            else
                m_proxy.setFormatOf(filer);
            m_proxy.readRemainder(filer);
        } else
            m_proxy.readForCopy(filer);
        this->setState(PvDbObject::State::Proxy);
    }

    /// Files get only the common fields: this system writes no drawing files of its own.
    void writeDwgFields(PvDbDwgFiler& filer) const override
    {
        Base::writeDwgFields(filer);
        if (!filer.isFileFiler())
            m_proxy.writeForCopy(filer);
    }

protected:
    PvDbProxy() = default;

    /// A wrapper, or a zombie, takes back the class that it stood in for.
    /// Then, where this system has the class that it stands for, the object of that class takes its place.
    void doComposeForLoad(const PvDbConversion& from) override
    {
        Base::doComposeForLoad(from);
        pvDbUnwrapProxy(*this, m_proxy);
        pvDbSplitTextsOfOldFile(*this, m_proxy, from);
        PvDbObjectPtr restored;
        if (pvDbRestoreFromProxy(*this, m_proxy, from.auditInfo, &restored) == PvResult::Ok && restored) {
            restored->objectId().stub()->set(PvDbStub::Flag::Composed, false);
            restored->composeForLoad(from);
        }
    }

    /// A file older than the kept data gets the proxy as a wrapper.
    void doDecomposeForSave(const PvDbConversion& to) override
    {
        Base::doDecomposeForSave(to);
        pvDbWrapProxyForSave(*this, m_proxy, to);
    }

    PvResult doErase(bool erasing) override
    {
        return allows(PvProxyFlag::kErase) ? Base::doErase(erasing) : PvResult::NotAllowedForThisProxy;
    }

    /// Binding and moving between drawings take the proxy along whatever its class allows.
    PvDbObjectPtr doWblockClone(PvDbIdMapping& mapping, PvDbObject* owner) const override
    {
        if (!allows(PvProxyFlag::kCloning) && !isTransferContext(mapping.cloneContext()))
            throw PvError(PvResult::NotAllowedForThisProxy);
        return Base::doWblockClone(mapping, owner);
    }

    PvDbProxyData m_proxy;
};

/// Copies the groups of the object that the reader stands in, up to its end, to the writer.
void pvCopyDxfObjectItems(PvDbDxfFiler& reader, PvDbDxfFiler& writer);
