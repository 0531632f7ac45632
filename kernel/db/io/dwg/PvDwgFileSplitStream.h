/// The stream over one record of a DWG file from R13 on: its data, and the texts and references that follow them.
#pragma once

#include "kernel/db/io/dwg/PvDwgStream.h"

#include <optional>

/// The record is read in three parts that share its bytes: the data (this stream itself), the texts (a part of their
/// own from R2007 on) and the handle references (after the data, unless they are inline, as in the header of R13 to
/// R2004). Where each part lies depends on the filer's version, so set the version before attaching.
///
/// Record layouts, bit positions counted from the first bit after the record's size:
/// - R13, R14: type, handle, extended data, graphics, an RL with the data's size in bits, the fields; handle
///   references from that bit on.
/// - R2000, R2004: type, the RL, handle, extended data, graphics, fields; handle references from the RL's bit on.
/// - R2007: as R2000, but the texts lie at the end of the data, before the size of the text part and a flag bit.
/// - R2010, R2013: as R2007 without the RL: the record's size and the size of its handle part give it.
class PvDwgFileSplitStream : public PvDwgStream
{
public:
    /// Where each of the three parts has got to, for reading a record a second time.
    struct State {
        std::uint64_t data = 0;
        std::uint64_t text = 0;
        std::uint64_t handles = 0;
    };

    /// Starts at bit 0 with the handle references inline, until `setUpSubStreams` finds where they start.
    void attachRecord(std::span<const std::uint8_t> bytes);
    /// Whether references follow the data (objects) or lie among it (the header variables up to R2004).
    void setSeparateHandleStream(bool separate) { m_separateHandles = separate; }
    std::uint64_t dataBitSize() const { return m_dataBitSize; }

    /// The object's type: a BS, from R2010 on a two-bit form with one or two bytes.
    int readObjectType();
    /// Finds the texts and the handle references from where the data ends. Unless that is given, as the prefix of a
    /// record gives it from R2010 on, an RL at the current position holds it. A layout that cannot be throws
    /// ObjectImproperlyRead.
    void setUpSubStreams(std::optional<std::uint64_t> dataBitSize = {});

    State saveState() const;
    void restoreState(const State& state);

    PvString readString() override;
    /// Resolves the references that count from the current object, claims owned objects for it, and tells the
    /// controller of each reference.
    PvDbObjectId readId(PvDbReferenceType type) override;
    /// A reference that counts from `base` where that is shorter, as a soft pointer.
    void writeRelativeId(PvDbHandle base, PvDbHandle target)
    {
        handleStream().writeHandleRef(PvDwgHandleRef::relativeTo(base.value(), target.value()));
    }
    std::uint64_t remainingBits() const override;

    /// For the check that a record has been read exactly.
    bool isDataUsedUp() const { return tell() == endBit(); }
    bool isTextUsedUp() const { return !hasTextStream() || m_text.atEnd(); }
    /// Everything that is left in the three parts, for a proxy.
    struct Remainder {
        PvDwgBitBuffer data;
        PvDwgBitBuffer text;
        PvArray<PvDbObjectId> references;
    };
    Remainder readRemainder();

    /// Reads and drops the references that nobody read, beyond the padding of the last byte; answers their count.
    std::size_t skipUnreadReferences();

private:
    bool hasTextStream() const { return version() >= DwgVersion::R2007Beta; }
    bool hasSeparateHandles() const { return m_separateHandles; }
    PvDwgStream& handleStream() { return m_separateHandles ? m_handles : *this; }
    void locateTextPart();
    void prepareSubStream(PvDwgStream& stream) const;
    PvDbHandle resolve(const PvDwgHandleRef& reference) const;

    std::span<const std::uint8_t> m_record;
    PvDwgR21Stream m_text;
    PvDwgStream m_handles;
    std::uint64_t m_dataBitSize = 0;
    bool m_separateHandles = true;
};

/// The bits of the texts in data of R2007 on: at the end of the data, before the size of the text part and a flag
/// bit. The fields end at `begin`, which is `end` where there are no texts.
struct PvDwgTextPart {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};
/// Where the texts lie in the first `dataEnd` bits; not before `fieldsEnd`. A layout that cannot be throws
/// ObjectImproperlyRead.
PvDwgTextPart pvDwgFindTextPart(PvDwgStream& data, std::uint64_t dataEnd, std::uint64_t fieldsEnd);
/// Older records keep data of R2007 on with their texts in that layout: the fields stay, the texts are returned.
PvDwgBitBuffer pvDwgSplitStringStream(PvDwgBitBuffer& data);
