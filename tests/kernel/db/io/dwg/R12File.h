/// DWG files of R12 written record by record, as tests need them: the loader's own tests, and drawings that tests
/// generate in DWG beside DXF.
#pragma once

#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/variables/PvDbDimVars.h"
#include "kernel/runtime/PvArray.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// An R12 file with no tables, whose entities are written record by record.
class R12File
{
public:
    R12File() : m_bytes(kHeaderSize) { std::ranges::copy(std::string_view("AC1009"), m_bytes.begin()); }

    R12File& entity(std::uint8_t type, std::uint8_t flags, std::uint16_t options, const PvBinaryData& body,
                    const PvBinaryData& xData = {}, std::int16_t layer = -1, std::uint8_t extraFlags = 0)
    {
        if (!xData.empty())
            extraFlags |= kHasXData;
        PvBinaryData record = {type, static_cast<std::uint8_t>(flags | (extraFlags ? kExtraFlags : 0)), 0, 0};
        appendNumber(record, layer); // -1 for layer 0
        appendNumber(record, options);
        if (extraFlags)
            record.push_back(extraFlags);
        if (!xData.empty()) {
            appendNumber(record, static_cast<std::int16_t>(xData.size()));
            record.insert(record.end(), xData.begin(), xData.end());
        }
        record.insert(record.end(), body.begin(), body.end());
        // Records end in a CRC from AC1007 on.
        const bool hasCrc = isAC1007OrLater();
        const auto length = static_cast<std::uint16_t>(record.size() + (hasCrc ? 2 : 0));
        record[2] = static_cast<std::uint8_t>(length);
        record[3] = static_cast<std::uint8_t>(length >> 8);
        if (hasCrc)
            appendNumber(record, pvDwgCrc16(kDwgCrc16SectionSeed, record));
        PvBinaryData& target = m_isInBlockSection ? m_blockSection : m_bytes;
        target.insert(target.end(), record.begin(), record.end());
        return *this;
    }

    /// The bytes of the block section so far: where the next block's list begins in it.
    std::size_t blockSectionSize() const { return m_blockSection.size(); }

    /// The entities that follow go to the block section, which the first block's list begins.
    R12File& blockSection()
    {
        m_isInBlockSection = true;
        return *this;
    }

    /// The entities that follow go to the entity section again.
    R12File& entitySection()
    {
        m_isInBlockSection = false;
        return *this;
    }

    struct Layer {
        std::string name;
        std::int16_t color = 7;
        std::uint8_t flags = 0;
    };

    /// Layers of the given names, colours and flags, after the entities.
    R12File& layers(const std::vector<Layer>& records)
    {
        constexpr std::size_t kNameSize = 32;
        for (const auto& [name, color, flags] : records) {
            PvBinaryData record = {flags};
            for (std::size_t i = 0; i < kNameSize; ++i)
                record.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
            for (const std::int16_t value : {std::int16_t{0}, color, std::int16_t{-1}, std::int16_t{0}})
                appendNumber(record, value);
            m_layerRecordSize = static_cast<std::uint16_t>(record.size());
            m_layers.insert(m_layers.end(), record.begin(), record.end());
        }
        m_layerCount = static_cast<std::uint32_t>(records.size());
        return *this;
    }

    /// A UCS of the given name, at the origin with the world's axes.
    R12File& ucs(const std::string& name)
    {
        m_ucsRecords.push_back(0);
        appendText(m_ucsRecords, name, 32);
        appendNumber(m_ucsRecords, std::int16_t{0});
        for (const double value : {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0})
            appendNumber(m_ucsRecords, value);
        ++m_ucsCount;
        return *this;
    }

    /// One dimension style: its name, DIMSCALE, DIMTAD, DIMPOST, the name of DIMBLK, DIMCLRD and DIMGAP; the other
    /// variables take the values of a new style.
    R12File& dimStyle(const std::string& name, double scale, std::uint8_t textAbove, const std::string& suffix,
                      const std::string& arrowBlock, std::int16_t lineColor, double gap)
    {
        const PvDbDimVars defaults;
        PvBinaryData& record = m_dimStyles;
        record.push_back(0);
        appendText(record, name, 32);
        appendNumber(record, std::int16_t{-1});
        for (const double value :
             {scale, defaults.dimasz, defaults.dimexo, defaults.dimdli, defaults.dimexe, defaults.dimrnd,
              defaults.dimdle, defaults.dimtp, defaults.dimtm, defaults.dimtxt, defaults.dimcen, defaults.dimtsz,
              defaults.dimaltf, defaults.dimlfac, defaults.dimtvp})
            appendNumber(record, value);
        const std::uint8_t bytes[] = {0, 0, 1, 1, 0, 0, textAbove, 0, 0, 2, 0, 0, 0, 0};
        record.insert(record.end(), std::begin(bytes), std::end(bytes));
        appendText(record, suffix, 16);
        appendText(record, {}, 16);
        appendText(record, arrowBlock, 33);
        appendText(record, {}, 33);
        appendText(record, {}, 33);
        for (const std::int16_t color : {lineColor, std::int16_t{0}, std::int16_t{0}})
            appendNumber(record, color);
        appendNumber(record, 1.0);
        appendNumber(record, gap);
        ++m_dimStyleCount;
        return *this;
    }

    /// Where the next entity begins.
    std::uint32_t nextEntityAddress() const { return static_cast<std::uint32_t>(m_bytes.size()); }

    /// A viewport-entity record: the address of its viewport, a number and its flags.
    R12File& vxRecord(std::int32_t address, std::int16_t number, std::uint8_t flags)
    {
        m_vxRecords.push_back(flags);
        appendText(m_vxRecords, {}, 32);
        appendNumber(m_vxRecords, std::int16_t{-1});
        appendNumber(m_vxRecords, address);
        appendNumber(m_vxRecords, number);
        ++m_vxCount;
        return *this;
    }

    /// A table of records of one size, whose descriptor is at the given offset of the header: each record is its
    /// flags, its name, from AC1007 on the block of a reference that it comes from, and the bytes of its body. The
    /// version is set before the tables.
    R12File& table(std::uint64_t descriptor, const std::vector<std::pair<std::string, PvBinaryData>>& records,
                   std::uint8_t flags = 0)
    {
        return table(descriptor, records, std::vector<std::uint8_t>(records.size(), flags));
    }

    /// The same, with the flags of each record.
    R12File& table(std::uint64_t descriptor, const std::vector<std::pair<std::string, PvBinaryData>>& records,
                   const std::vector<std::uint8_t>& flagsOfEach)
    {
        Table& table = m_tables.emplace_back();
        table.descriptor = descriptor;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& [name, body] = records[i];
            PvBinaryData record = {flagsOfEach.at(i)};
            appendText(record, name, 32);
            if (isAC1007OrLater())
                appendNumber(record, std::int16_t{-1});
            record.insert(record.end(), body.begin(), body.end());
            table.recordSize = static_cast<std::uint16_t>(record.size());
            table.records.insert(table.records.end(), record.begin(), record.end());
        }
        table.count = static_cast<std::uint32_t>(records.size());
        return *this;
    }

    /// A file of another version of the format: its first six bytes, set before the entities and the tables.
    R12File& version(std::string_view text)
    {
        std::ranges::copy(text, m_bytes.begin());
        return *this;
    }

    template <class T>
    R12File& headerValue(std::uint64_t offset, T value)
    {
        PvBinaryData bytes;
        appendNumber(bytes, value);
        std::ranges::copy(bytes, m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }

    R12File& headerText(std::uint64_t offset, std::string_view text)
    {
        std::ranges::copy(text, m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return *this;
    }

    R12File& headerNumber(std::uint64_t offset, std::int16_t value)
    {
        m_bytes[offset] = static_cast<std::uint8_t>(value);
        m_bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
        return *this;
    }

    PvBinaryData bytes() const
    {
        PvBinaryData file = m_bytes;
        const auto end = static_cast<std::uint32_t>(file.size());
        for (const std::uint64_t offset : {kEntitiesStart, kEntitiesEnd, kBlocksStart, kExtrasStart})
            put(file, offset, offset == kEntitiesStart ? std::uint32_t{kHeaderSize} : end);
        put(file, kBlocksSize, static_cast<std::uint32_t>(m_blockSection.size()));
        file.insert(file.end(), m_blockSection.begin(), m_blockSection.end());
        file[kLayerTable] = static_cast<std::uint8_t>(m_layerRecordSize);
        put(file, kLayerTable + 2, m_layerCount);
        put(file, kLayerTable + 6, static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), m_layers.begin(), m_layers.end());
        if (m_dimStyleCount)
            appendTable(file, kDimStyleTable, static_cast<std::uint16_t>(m_dimStyles.size() / m_dimStyleCount),
                        m_dimStyleCount, m_dimStyles);
        if (m_ucsCount)
            appendTable(file, kUcsTable, static_cast<std::uint16_t>(m_ucsRecords.size() / m_ucsCount), m_ucsCount,
                        m_ucsRecords);
        if (m_vxCount)
            appendTable(file, kVxTable, static_cast<std::uint16_t>(m_vxRecords.size() / m_vxCount), m_vxCount,
                        m_vxRecords);
        for (const Table& table : m_tables)
            appendTable(file, table.descriptor, table.recordSize, table.count, table.records);
        return file;
    }

    static void appendText(PvBinaryData& bytes, const std::string& text, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    }

    template <class T>
    static void appendNumber(PvBinaryData& bytes, T value)
    {
        const auto bits = std::bit_cast<
            std::conditional_t<sizeof(T) == 8, std::uint64_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                                  std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint8_t>>>>(
            value);
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }

private:
    bool isAC1007OrLater() const
    {
        return std::string_view(reinterpret_cast<const char*>(m_bytes.data()), 6) >= "AC1007";
    }

    static constexpr std::uint32_t kHeaderSize = 0x6BF;
    static constexpr std::uint64_t kEntitiesStart = 0x14, kEntitiesEnd = 0x18, kBlocksStart = 0x1C, kBlocksSize = 0x20,
                                   kExtrasStart = 0x24;
    static constexpr std::uint8_t kExtraFlags = 0x40, kHasXData = 0x02;
    static constexpr std::uint64_t kLayerTable = 0x36;
    static constexpr std::uint64_t kUcsTable = 0x3EF;
    static constexpr std::uint64_t kDimStyleTable = 0x522;
    static constexpr std::uint64_t kVxTable = 0x69F;

    static void put(PvBinaryData& bytes, std::uint64_t offset, std::uint32_t value)
    {
        for (std::size_t i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    /// The records at the end of the file, and in the table's descriptor their size, their count and where they start.
    static void appendTable(PvBinaryData& file, std::uint64_t descriptor, std::uint16_t recordSize, std::uint32_t count,
                            const PvBinaryData& records)
    {
        file[descriptor] = static_cast<std::uint8_t>(recordSize);
        file[descriptor + 1] = static_cast<std::uint8_t>(recordSize >> 8);
        put(file, descriptor + 2, count);
        put(file, descriptor + 6, static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), records.begin(), records.end());
    }

    struct Table {
        std::uint64_t descriptor = 0;
        std::uint16_t recordSize = 0;
        std::uint32_t count = 0;
        PvBinaryData records;
    };

    PvBinaryData m_bytes;
    PvBinaryData m_blockSection;
    bool m_isInBlockSection = false;
    std::vector<Table> m_tables;
    PvBinaryData m_layers;
    std::uint16_t m_layerRecordSize = 0;
    std::uint32_t m_layerCount = 0;
    PvBinaryData m_dimStyles;
    std::uint32_t m_dimStyleCount = 0;
    PvBinaryData m_ucsRecords;
    std::uint32_t m_ucsCount = 0;
    PvBinaryData m_vxRecords;
    std::uint32_t m_vxCount = 0;
};

/// The bytes of values, each in the width of its type.
template <class... T>
inline PvBinaryData values(T... value)
{
    PvBinaryData bytes;
    (R12File::appendNumber(bytes, value), ...);
    return bytes;
}

inline PvBinaryData text(const std::string& value, std::size_t size)
{
    PvBinaryData bytes;
    R12File::appendText(bytes, value, size);
    return bytes;
}

inline PvBinaryData operator+(PvBinaryData first, const PvBinaryData& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
