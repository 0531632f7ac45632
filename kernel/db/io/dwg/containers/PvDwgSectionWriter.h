/// Cuts the bytes of a new section into pages and appends them to a container's file.
#pragma once

#include "kernel/db/io/dwg/containers/PvDwgSection.h"

/// The container's maps learn of the section in memory; the maps in the file stay as they are.
class PvDwgSectionWriter
{
public:
    /// Throws InvalidInput for a page size of 0.
    PvDwgSectionWriter(PvDwgContainer& container, PvDwgSectionFormat format);

    /// Writes each page as it becomes full.
    void putBytes(std::span<const std::uint8_t> bytes);

    /// Writes the last page and hands the section to the container. Nothing may follow.
    void finish();

private:
    void storePendingPage();

    PvDwgContainer& m_container;
    PvDwgSectionFormat m_format;
    PvArray<PvDwgPage> m_pages;
    PvBinaryData m_pending;
    std::uint64_t m_storedLength = 0;
};
