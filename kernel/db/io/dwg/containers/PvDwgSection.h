/// A named run of bytes in a paged DWG file, such as "AcDb:Header".
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"

#include <atomic>
#include <memory>
#include <mutex>

class PvDwgContainer;

/// How the pages of a section are stored.
struct PvDwgSectionFormat {
    PvString name;
    /// The most that a page holds once it is unpacked.
    std::uint64_t pageSize = 0;
    std::int32_t id = 0;
    /// The 2007 layout consults this only for writing: there a page's two sizes tell.
    bool isCompressed = false;
    bool isEncrypted = false;
    /// Whether the Reed-Solomon blocks of the 2007 layout are interleaved.
    bool isInterleaved = false;
};

/// What the section map says of one page.
struct PvDwgPage {
    /// The key in the page map.
    std::uint64_t id = 0;
    /// Where the unpacked bytes lie in the section.
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t packedSize = 0;
    /// These two only in the 2007 layout; the other keeps its checksums in the page.
    std::uint64_t checksum = 0;
    std::uint64_t crc = 0;
};

/// A page is read, checked and unpacked when a byte of it is first needed, so that is when damage shows.
/// What no page covers reads as zeros. Several threads may read one section, each through its own stream: a page is
/// unpacked once, under a lock of its own that its first readers wait on, while other pages load beside it; the
/// container's lock on the file is taken inside that lock, never around it. A page once kept is read without a lock.
class PvDwgSection
{
public:
    /// Throws DwgFileNeedsRecovery for pages out of order, or sizes that the file could not hold.
    PvDwgSection(const PvDwgContainer& container, PvDwgSectionFormat format, std::uint64_t length,
                 PvArray<PvDwgPage> pages);

    const PvDwgSectionFormat& format() const { return m_format; }
    std::uint64_t length() const { return m_length; }
    std::span<const PvDwgPage> pages() const { return m_pages; }

    /// The whole section, unpacked afresh.
    PvBinaryData bytes() const;

    /// A cursor of its own that unpacks only the pages it meets. It must not outlive the container.
    PvSmartPtr<PvStreamBuf> openStream() const;

    /// Some of the bytes from a position on: at least one. They live as long as the section.
    /// Throws UnexpectedEndOfFile at the end.
    std::span<const std::uint8_t> bytesAt(std::uint64_t position) const;

    /// Whether the page of `pages()` has been unpacked and kept.
    bool isPageKept(std::size_t index) const { return m_keptPages[index].isKept.load(std::memory_order_acquire); }

private:
    struct KeptPage {
        std::mutex lock;
        std::atomic<bool> isKept = false;
        PvBinaryData bytes;
    };

    std::span<const std::uint8_t> keptPage(std::size_t index) const;

    const PvDwgContainer& m_container;
    PvDwgSectionFormat m_format;
    std::uint64_t m_length;
    PvArray<PvDwgPage> m_pages;
    std::unique_ptr<KeptPage[]> m_keptPages;
};
