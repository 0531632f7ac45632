/// The layout of the 2007 format: a header, two maps and pages, all with Reed-Solomon parity and 64-bit CRCs.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgContainer.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21FileHeader.h"
#include "kernel/db/io/dwg/containers/r21/PvDwgR21PaddingGenerator.h"

class PvDwgR21FileController final : public PvDwgContainer
{
public:
    /// Reads the header, the page map and the section map.
    PvDwgR21FileController(PvSmartPtr<PvStreamBuf> file, DwgVersion version);

private:
    PvBinaryData readSystemPage(std::uint64_t offset, const PvDwgR21SystemPage& page) const;
    void readPageMap();
    void readSectionMap();
    void readDescription(PvStreamBuf& map);

    /// The packed bytes of a data page, corrected where they need it.
    PvBinaryData readPackedBytes(const PvDwgSectionFormat& format, const PvDwgPage& page) const;
    bool hasRunParity() const { return m_header.layoutVersion >= PvDwgR21FileHeader::kLayoutWithRunParity; }
    bool isEncrypted(const PvDwgSectionFormat& format) const;

    void loadPage(const PvDwgSectionFormat& format, const PvDwgPage& page, PvMutableBytes bytes) const override;
    std::optional<PvDwgPage> storePage(const PvDwgSectionFormat& format, std::uint64_t start, PvBytes bytes) override;

    PvDwgR21FileHeader m_header;
    PvDwgR21PaddingGenerator m_padding;
};
