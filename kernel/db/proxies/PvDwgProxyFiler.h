/// A DWG file filer over what a proxy keeps: the bits of its fields, their texts apart from R2007 on, and its
/// references as a list, in the order the fields name them.
#pragma once

#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/runtime/PvArray.h"

#include <memory>

/// Writing first, into bytes of the caller's; then `startReading` over what was written and what the proxy kept.
class PvDwgProxyFiler final : public PvDwgStream
{
public:
    PvDwgProxyFiler(PvDbDatabase* database, DwgVersion version, int maintenanceRelease);

    /// From R2007 on the texts go to `texts`, as a record's text stream holds them; without it they cannot be
    /// written.
    void startWriting(PvBinaryData& bytes, PvBinaryData* texts = nullptr);
    /// The bits of texts written since `startWriting`.
    std::uint64_t writtenTextBits() const { return m_textOut ? m_textOut->tell() : 0; }
    /// The data that were written, followed by `data`; the texts of `text`; the ids written, followed by
    /// `references`.
    void startReading(const PvDwgBitBuffer& data, const PvDwgBitBuffer& text, std::span<const PvDbObjectId> references);

    PvString readString() override;
    void writeString(PvStringView text) override;
    /// The ids written since `startWriting`, in their order.
    std::span<const PvDbObjectId> writtenIds() const { return m_ids; }

    PvDbObjectId readId(PvDbReferenceType type) override;
    void writeId(PvDbReferenceType type, PvDbObjectId id) override;
    /// The bits of the data and of the texts, and the ids still in the list, which take no bits of the data.
    std::uint64_t remainingBits() const override;

    /// Holds repairs back until the whole object has been read: a read that fails reports only its failure.
    void reportRepair(PvStringView value, PvStringView validation, PvStringView repair) const override;
    void reportHeldRepairs();

private:
    PvBinaryData* m_written = nullptr;
    PvBinaryData m_joined;
    PvBinaryData m_textBytes;
    std::unique_ptr<PvDwgR21Stream> m_text;
    std::unique_ptr<PvDwgR21Stream> m_textOut;
    PvArray<PvDbObjectId> m_ids;
    std::size_t m_nextId = 0;
    struct Repair {
        PvString value;
        PvString validation;
        PvString repair;
    };
    mutable PvArray<Repair> m_heldRepairs;
};
