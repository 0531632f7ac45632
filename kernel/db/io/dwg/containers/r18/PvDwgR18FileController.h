/// The layout of the 2004, 2010 and 2013 formats: a scrambled header, two maps, and checksummed pages.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgContainer.h"

struct PvDwgR18FileHeader;

class PvDwgR18FileController final : public PvDwgContainer
{
public:
    /// Reads the header, the page map and the section map.
    explicit PvDwgR18FileController(PvSmartPtr<PvStreamBuf> file);

private:
    enum class PageType : std::uint32_t { PageMap = 0x41630E3B, SectionMap = 0x4163003B, Data = 0x4163043B };

    PvDwgR18FileHeader readHeader() const;
    PvBinaryData readSystemPage(std::uint64_t offset, PageType type) const;
    void readPageMap(const PvDwgR18FileHeader& header);
    void readSectionMap(std::uint64_t pageId);
    void readDescription(PvStreamBuf& map);

    void loadPage(const PvDwgSectionFormat& format, const PvDwgPage& page, PvMutableBytes bytes) const override;
    std::optional<PvDwgPage> storePage(const PvDwgSectionFormat& format, std::uint64_t start, PvBytes bytes) override;
};
