#include "import/dwf/package/DwfZipArchive.h"
#include "kernel/runtime/PvError.h"
#include "tests/import/dwf/DwfPackageWriter.h"
#include "tests/support/ExpectError.h"
#include "tests/support/FreeProcessors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using Packing = DwfZipWriter::Packing;

/// Bytes that deflate packs only loosely, several of the reader's 64 KiB pieces long.
PvBinaryData entryBytes()
{
    PvBinaryData bytes(300'000);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24) & 0x3f;
    }
    return bytes;
}

/// Where the entry's bytes begin in an archive of that one entry: after its local header and name.
std::size_t dataOffset(const PvBinaryData& archive, std::string_view name)
{
    constexpr std::size_t kLocalHeaderSize = 30;
    const std::uint16_t extra = archive[28] | archive[29] << 8;
    return kLocalHeaderSize + name.size() + extra;
}

std::vector<std::uint8_t> asVector(std::span<const std::uint8_t> bytes)
{
    return {bytes.begin(), bytes.end()};
}

/// An entry comes back whole, stored or deflated, however many pieces its inflation and CRC take.
TEST(DwfZipArchive, ReadsLargeEntriesWhole)
{
    const PvBinaryData bytes = entryBytes();
    for (const Packing packing : {Packing::Stored, Packing::Deflated}) {
        DwfZipWriter writer;
        writer.add("a\\sheet.w2d", bytes, packing);
        const PvBinaryData archive = writer.finish();
        const DwfZipArchive reader(archive);
        EXPECT_EQ(asVector(reader.read("a\\sheet.w2d")), asVector(bytes)) << static_cast<int>(packing);
    }
}

/// Bytes after the directory's end, as a copy that ran on past the end leaves them, are no part of the archive, even
/// where they hold another end record: the archive's end is the one whose directory lies right before it.
TEST(DwfZipArchive, BytesAfterTheDirectorysEndAreNoPartOfIt)
{
    const PvBinaryData bytes = entryBytes();
    for (const std::string_view prefix : {std::string_view(), std::string_view("a stub before the archive")}) {
        DwfZipWriter writer(prefix);
        writer.add("sheet", bytes, Packing::Deflated);
        constexpr std::string_view kDescriptor = "<Section/>";
        writer.add("descriptor.xml", kDescriptor, Packing::Stored);
        const PvBinaryData archive = writer.finish();
        PvBinaryData longer = archive;
        longer.insert(longer.end(), archive.end() - static_cast<std::ptrdiff_t>(archive.size() / 4), archive.end());
        const DwfZipArchive reader(longer);
        EXPECT_EQ(asVector(reader.read("sheet")), asVector(bytes)) << prefix;
        const DwfEntryBytes descriptor = reader.read("descriptor.xml");
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(descriptor.data()), descriptor.size()), kDescriptor);
    }
}

/// A stored entry changed in any of its pieces no longer matches its CRC, in its first byte as in its last.
TEST(DwfZipArchive, AChangedByteInAnyPieceFailsTheCrc)
{
    const PvBinaryData bytes = entryBytes();
    DwfZipWriter writer;
    writer.add("sheet", bytes, Packing::Stored);
    const PvBinaryData archive = writer.finish();
    const std::size_t start = dataOffset(archive, "sheet");
    for (const std::size_t at : {std::size_t{0}, std::size_t{65'536}, bytes.size() / 2, bytes.size() - 1}) {
        PvBinaryData changed = archive;
        changed[start + at] ^= 0x40;
        const DwfZipArchive reader(changed);
        EXPECT_PV_ERROR(reader.read("sheet"), PvResult::UnsupportedFileFormat) << at;
    }
}

/// An entry whose packed bytes run past the end of the archive is cut short, whatever its directory says.
TEST(DwfZipArchive, PackedBytesBeyondTheArchiveAreDamage)
{
    DwfZipWriter writer;
    writer.add("sheet", entryBytes(), Packing::Deflated);
    PvBinaryData archive = writer.finish();
    // The packed size in the local header and the directory record alike, larger than the bytes after the header.
    constexpr std::string_view kDirectoryRecord = "PK\x01\x02";
    const auto record = std::search(archive.begin(), archive.end(), kDirectoryRecord.begin(), kDirectoryRecord.end());
    ASSERT_NE(record, archive.end());
    const std::uint32_t claim = static_cast<std::uint32_t>(archive.size());
    constexpr std::size_t kLocalPackedSize = 18;
    constexpr std::size_t kDirectoryPackedSize = 20;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&claim), sizeof(claim), archive.begin() + kLocalPackedSize);
    std::copy_n(reinterpret_cast<const std::uint8_t*>(&claim), sizeof(claim), record + kDirectoryPackedSize);
    const DwfZipArchive reader(archive);
    EXPECT_PV_ERROR(reader.read("sheet"), PvResult::UnsupportedFileFormat);
}

/// What an archive's one entry says of itself, in its local header and its directory record alike, as a writer that
/// lies would write it.
struct Claims {
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> packedSize;
    std::optional<std::uint32_t> size;
};

PvBinaryData withClaims(PvBinaryData archive, const Claims& claims)
{
    constexpr std::string_view kDirectoryRecord = "PK\x01\x02";
    const auto record = std::search(archive.begin(), archive.end(), kDirectoryRecord.begin(), kDirectoryRecord.end());
    EXPECT_NE(record, archive.end());
    const auto put = [](auto at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // The fields' offsets in the local header, and in the directory record four bytes later.
    constexpr std::ptrdiff_t kLocalCrc = 14, kLocalPackedSize = 18, kLocalSize = 22, kDirectoryShift = 2;
    for (const auto& [offset, claim] :
         {std::pair{kLocalCrc, claims.crc}, {kLocalPackedSize, claims.packedSize}, {kLocalSize, claims.size}}) {
        if (claim) {
            put(archive.begin() + offset, *claim);
            put(record + offset + kDirectoryShift, *claim);
        }
    }
    return archive;
}

/// An arriving entry read as its bytes come, a few at a time, and then finished. Each answer holds those of the one
/// before it, where they were.
DwfEntryBytes readArriving(DwfArrivingEntry& entry)
{
    constexpr std::size_t kStep = 10'000;
    std::vector<std::uint8_t> seen;
    for (bool more = true; more;) {
        const std::span<const std::uint8_t> bytes = entry.await(seen.size() + kStep);
        EXPECT_TRUE(bytes.size() >= seen.size() && std::equal(seen.begin(), seen.end(), bytes.begin()));
        more = bytes.size() >= seen.size() + kStep;
        seen.assign(bytes.begin(), bytes.end());
    }
    DwfEntryBytes whole = entry.finish();
    EXPECT_EQ(asVector(whole), seen);
    return whole;
}

/// The size that an entry claims is only a hint to its inflation, whether it claims nothing, too little or far more
/// than its packed bytes can hold; a claim past any sheet's size, a CRC that its bytes do not match and packed bytes
/// too few for the stream are damage. Stored or deflated alike, and read at once or as the bytes arrive.
TEST(DwfZipArchive, StatedSizesAndCrcsThatLie)
{
    const FreeProcessors freeProcessors;
    const PvBinaryData bytes = entryBytes();
    struct Case {
        const char* what;
        Packing packing;
        Claims claims;
        bool readsWhole;
    };
    constexpr std::uint32_t kAllBits = 0xffff'ffff;
    const Case cases[] = {
        {"its own size", Packing::Deflated, {}, true},
        {"no size", Packing::Deflated, {.size = 0}, true},
        {"one byte", Packing::Deflated, {.size = 1}, true},
        {"a size the packed bytes cannot hold", Packing::Deflated, {.size = 1u << 30}, true},
        {"a size past any sheet's", Packing::Deflated, {.size = kAllBits}, false},
        {"another CRC", Packing::Deflated, {.crc = 0x1234'5678}, false},
        {"no packed bytes", Packing::Deflated, {.packedSize = 0}, false},
        {"too few packed bytes", Packing::Deflated, {.packedSize = 1000}, false},
        {"no size, stored", Packing::Stored, {.size = 0}, true},
        {"a size past any sheet's, stored", Packing::Stored, {.size = kAllBits}, false},
        {"another CRC, stored", Packing::Stored, {.crc = 0}, false},
    };
    for (const Case& c : cases) {
        DwfZipWriter writer;
        writer.add("sheet", bytes, c.packing);
        const PvBinaryData archive = withClaims(writer.finish(), c.claims);
        const DwfZipArchive reader(archive);
        if (c.readsWhole) {
            EXPECT_EQ(asVector(reader.read("sheet")), asVector(bytes)) << c.what;
        } else {
            // The damage names the entry that it spoilt, whichever check finds it.
            try {
                (void)reader.read("sheet");
                ADD_FAILURE() << c.what;
            } catch (const PvError& error) {
                EXPECT_EQ(error.code(), PvResult::UnsupportedFileFormat) << c.what;
                EXPECT_THAT(error.what(), testing::HasSubstr("entry sheet ")) << c.what;
            }
        }

        // An entry that arrives ends as the one read at once: its damage comes out when it is finished.
        std::unique_ptr<DwfArrivingEntry> arriving;
        const PvResult started = thrownResult([&] { arriving = reader.startReading("sheet"); });
        const bool claimsEnough = c.claims.size.value_or(bytes.size()) >= DwfZipArchive::kLeastArriving;
        if (started != PvResult::Ok || !arriving) {
            EXPECT_TRUE(started == PvResult::UnsupportedFileFormat || c.packing == Packing::Stored || !claimsEnough)
                << c.what;
            continue;
        }
        if (c.readsWhole)
            EXPECT_EQ(asVector(readArriving(*arriving)), asVector(bytes)) << c.what;
        else
            EXPECT_PV_ERROR(readArriving(*arriving), PvResult::UnsupportedFileFormat) << c.what;
    }
}

/// Where the second of the archive's records of this signature begins.
std::size_t secondOf(const PvBinaryData& archive, std::string_view signature)
{
    const auto first = std::search(archive.begin(), archive.end(), signature.begin(), signature.end());
    const auto second = std::search(first + 1, archive.end(), signature.begin(), signature.end());
    EXPECT_NE(second, archive.end());
    return static_cast<std::size_t>(second - archive.begin());
}

/// What reading the entry throws: its code and text.
std::pair<PvResult, std::string> failureReading(const DwfZipArchive& archive, std::string_view name,
                                                std::string_view password)
{
    try {
        (void)archive.read(name, password);
    } catch (const PvError& error) {
        return {error.code(), error.what()};
    }
    return {PvResult::Ok, {}};
}

/// A directory record that names its entry otherwise than the entry's local header does, or that leads to no local
/// header while one of its name lies in the bytes, is damage that reading the entry by its own name tells of, the
/// password or not; an entry whose local header alone lost its name is read by its record as ever. The other entries
/// are read whole.
TEST(DwfZipArchive, ADamagedDirectoryRecordIsToldByTheNameOfItsEntry)
{
    const PvBinaryData bytes = entryBytes();
    const PvBinaryData small(bytes.begin(), bytes.begin() + 1000);
    const auto zeroed = [](std::uint8_t) { return std::uint8_t{0}; };
    const auto garbled = [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 0xff); };
    // The fields of the second entry: its local header's CRC and name, its directory record's name and where the
    // record says that the local header lies.
    constexpr std::size_t kLocalCrc = 14, kLocalName = 30, kDirectoryName = 46, kDirectoryLocalOffset = 42;
    const struct {
        const char* what;
        const char* signature;
        std::size_t field;
        std::size_t count;
        std::uint8_t (*spoil)(std::uint8_t);
        /// Empty where the entry reads whole.
        const char* failure;
    } cases[] = {
        {"directory name zeroed", "PK\x01\x02", kDirectoryName, 5, zeroed, "is damaged"},
        {"directory name garbled", "PK\x01\x02", kDirectoryName, 5, garbled, "is damaged"},
        {"directory's offset of the header and name garbled", "PK\x01\x02", kDirectoryLocalOffset, 9, garbled,
         "is damaged"},
        {"directory's offset of the header zeroed", "PK\x01\x02", kDirectoryLocalOffset, 4, zeroed,
         "does not match its local header"},
        {"local header's CRC zeroed", "PK\x03\x04", kLocalCrc, 4, zeroed, "does not match its local header"},
        {"local name garbled", "PK\x03\x04", kLocalName, 5, garbled, ""},
    };
    for (const bool enciphered : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (enciphered ? ", enciphered" : ""));
            const std::string_view password = enciphered ? "secret" : "";
            DwfZipWriter writer;
            writer.add("descriptor.xml", small, Packing::Stored, password);
            writer.add("sheet", bytes, Packing::Deflated, password);
            PvBinaryData spoilt = writer.finish();
            const std::size_t at = secondOf(spoilt, c.signature) + c.field;
            for (std::size_t i = 0; i < c.count; ++i)
                spoilt[at + i] = c.spoil(spoilt[at + i]);
            const DwfZipArchive reader(spoilt);
            ASSERT_TRUE(reader.has("sheet"));
            if (std::string_view(c.failure).empty()) {
                EXPECT_EQ(asVector(reader.read("sheet", password)), asVector(bytes));
            } else {
                EXPECT_EQ(failureReading(reader, "sheet", password),
                          std::pair(PvResult::UnsupportedFileFormat,
                                    "the zip directory entry of sheet " + std::string(c.failure)));
            }
            EXPECT_EQ(asVector(reader.read("descriptor.xml", password)), asVector(small));
        }
    }
}

/// Only a deflated entry that claims enough bytes to pay for a thread arrives; the others are read at once.
TEST(DwfZipArchive, SmallAndStoredEntriesDoNotArrive)
{
    const FreeProcessors freeProcessors;
    const PvBinaryData bytes = entryBytes();
    DwfZipWriter writer;
    writer.add("small", std::span(bytes).first(DwfZipArchive::kLeastArriving - 1));
    writer.add("stored", bytes, Packing::Stored);
    writer.add("large", bytes);
    const PvBinaryData archive = writer.finish();
    const DwfZipArchive reader(archive);
    EXPECT_EQ(reader.startReading("small"), nullptr);
    EXPECT_EQ(reader.startReading("stored"), nullptr);
    const std::unique_ptr<DwfArrivingEntry> large = reader.startReading("large");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(asVector(readArriving(*large)), asVector(bytes));
    // An entry let go of before its end stops inflating.
    EXPECT_NE(reader.startReading("large"), nullptr);
}

/// A large entry arrives only where a processor is free for its inflation besides its reader's.
TEST(DwfZipArchive, AnEntryArrivesOnlyWhereAProcessorIsFreeForItsInflation)
{
    const PvBinaryData bytes = entryBytes();
    DwfZipWriter writer;
    writer.add("large", bytes);
    const PvBinaryData archive = writer.finish();
    const DwfZipArchive reader(archive);
    struct Case {
        int runnable;
        double lastMinute;
        bool arrives;
    };
    for (const Case& c : {Case{1, 0.0, true}, Case{3, 2.0, true}, Case{4, 0.0, false}, Case{1, 3.0, false}}) {
        const PvProcessorLoadStandIn load({.processors = 4, .runnable = c.runnable, .lastMinute = c.lastMinute});
        EXPECT_EQ(reader.startReading("large") != nullptr, c.arrives) << c.runnable << ' ' << c.lastMinute;
    }
}

} // namespace
