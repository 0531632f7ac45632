#include "kernel/db/filers/PvDbDwgCopyFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/variables/PvDbDwgHeader.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "tests/kernel/db/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

/// A file filer in memory that notes where each value went.
class PlacesFiler : public PvDbDwgCopyFiler
{
public:
    PlacesFiler(PvDbDatabase* database, DwgVersion version) : PvDbDwgCopyFiler(database, kFileFiler)
    {
        setVersion(version);
    }

    void writeBytes(std::span<const std::uint8_t> bytes) override
    {
        places.push_back({tell(), bytes.size()});
        PvDbDwgCopyFiler::writeBytes(bytes);
    }

    struct Place {
        std::uint64_t offset;
        std::size_t size;
    };
    std::vector<Place> places;
};

/// The header record of a drawing as a file of one version holds it, read back with one value replaced.
class HeaderRecord
{
public:
    HeaderRecord(PvDbDatabase& database, DwgVersion version) : m_database(database), m_version(version) {}

    /// Finds the one value of the record that `change` changes.
    void locate(const std::function<void(PvDbHeaderValues&)>& change)
    {
        PlacesFiler before(&m_database, m_version);
        pvDbWriteDwgHeader(m_database, before);
        change(m_database.header().stored());
        PlacesFiler after(&m_database, m_version);
        pvDbWriteDwgHeader(m_database, after);
        ASSERT_EQ(before.places.size(), after.places.size());
        m_bytes.assign(before.bytes().begin(), before.bytes().end());
        m_place.reset();
        for (std::size_t i = 0; i < before.places.size(); ++i) {
            const auto [offset, size] = before.places[i];
            if (std::memcmp(&m_bytes[offset], &after.bytes()[offset], size) != 0) {
                ASSERT_FALSE(m_place) << "one value changes";
                m_place = before.places[i];
            }
        }
        ASSERT_TRUE(m_place);
    }

    /// Reads the record with the located value replaced by `value`, of the value's width.
    template <class T>
    void readWith(T value)
    {
        ASSERT_EQ(m_place->size, sizeof value);
        std::vector<std::uint8_t> bytes = m_bytes;
        std::memcpy(&bytes[m_place->offset], &value, sizeof value);
        PvDbDwgCopyFiler filer(&m_database, PvDbFiler::kFileFiler);
        filer.setVersion(m_version);
        filer.writeBytes(bytes);
        filer.seek(0);
        PvDbDwgArrowBlockNames names;
        pvDbReadDwgHeader(m_database, filer, names);
        EXPECT_EQ(filer.remainingBits(), 0u);
    }

private:
    PvDbDatabase& m_database;
    DwgVersion m_version;
    std::vector<std::uint8_t> m_bytes;
    std::optional<PlacesFiler::Place> m_place;
};

class DwgHeaderReader : public testing::Test
{
protected:
    PvDbHeaderValues& values() { return database->header().stored(); }
    std::int16_t int16(PvDbVar var) { return values().get(var).as<std::int16_t>(); }

    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = host.createDatabase();
};

} // namespace

TEST_F(DwgHeaderReader, SplitsTheDimFitOfR14IntoTheFitAndTheTextMove)
{
    HeaderRecord record(*database, DwgVersion::R14);
    record.locate([](PvDbHeaderValues& header) { header.set(PvDbVar::Dimatfit, std::int16_t{2}); });
    struct Case {
        std::uint8_t fit;
        std::int16_t atFit, textMove;
    };
    for (const Case& c :
         {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 2, 0}, Case{3, 3, 0}, Case{4, 3, 1}, Case{5, 3, 2}, Case{9, 3, 0}}) {
        SCOPED_TRACE(c.fit);
        record.readWith(c.fit);
        EXPECT_EQ(int16(PvDbVar::Dimatfit), c.atFit);
        EXPECT_EQ(int16(PvDbVar::Dimtmove), c.textMove);
    }
}

TEST_F(DwgHeaderReader, SplitsTheDimUnitOfR14IntoTheLinearUnitAndTheFraction)
{
    HeaderRecord record(*database, DwgVersion::R14);
    record.locate([](PvDbHeaderValues& header) { header.set(PvDbVar::Dimlunit, std::int16_t{3}); });
    struct Case {
        std::int16_t unit;
        std::int16_t linearUnit, fraction;
    };
    for (const Case& c :
         {Case{1, 1, 0}, Case{5, 5, 0}, Case{6, 4, 2}, Case{7, 5, 2}, Case{8, 6, 0}, Case{0, 2, 2}, Case{9, 2, 2}}) {
        SCOPED_TRACE(c.unit);
        record.readWith(c.unit);
        EXPECT_EQ(int16(PvDbVar::Dimlunit), c.linearUnit);
        EXPECT_EQ(int16(PvDbVar::Dimfrac), c.fraction);
    }
}

TEST_F(DwgHeaderReader, TakesItsFlagsWordApart)
{
    HeaderRecord record(*database, DwgVersion::R2000);
    record.locate([](PvDbHeaderValues& header) { header.OLESTARTUP = !header.OLESTARTUP; });

    record.readWith(std::int32_t{0});
    const PvDbHeaderValues& read = values();
    EXPECT_EQ(read.CELWEIGHT, PvLineWeight::W000);
    EXPECT_EQ(read.ENDCAPS, 0);
    EXPECT_EQ(read.JOINSTYLE, 0);
    EXPECT_TRUE(read.LWDISPLAY);
    EXPECT_TRUE(read.XEDIT);
    EXPECT_FALSE(read.EXTNAMES);
    EXPECT_FALSE(read.PSTYLEMODE);
    EXPECT_FALSE(read.OLESTARTUP);

    record.readWith(std::int32_t{7 | 2 << 5 | 3 << 7 | 1 << 9 | 1 << 10 | 1 << 11 | 1 << 13 | 1 << 14});
    EXPECT_EQ(read.CELWEIGHT, PvLineWeight::W025);
    EXPECT_EQ(read.ENDCAPS, 2);
    EXPECT_EQ(read.JOINSTYLE, 3);
    EXPECT_FALSE(read.LWDISPLAY);
    EXPECT_FALSE(read.XEDIT);
    EXPECT_TRUE(read.EXTNAMES);
    EXPECT_TRUE(read.PSTYLEMODE);
    EXPECT_TRUE(read.OLESTARTUP);

    for (const auto& [index, weight] :
         {std::pair{23, PvLineWeight::W211}, std::pair{26, PvLineWeight::W000}, std::pair{29, PvLineWeight::ByLayer},
          std::pair{30, PvLineWeight::ByBlock}, std::pair{31, PvLineWeight::ByDefault}}) {
        SCOPED_TRACE(index);
        record.readWith(std::int32_t{index});
        EXPECT_EQ(read.CELWEIGHT, weight);
    }
}

TEST_F(DwgHeaderReader, WidensOrNarrowsWhatItReadsAsTheVariableIsStored)
{
    {
        HeaderRecord record(*database, DwgVersion::R2004);
        record.locate([](PvDbHeaderValues& header) { header.HIDETEXT = !header.HIDETEXT; });
        record.readWith(std::uint8_t{2});
        EXPECT_TRUE(values().HIDETEXT) << "a byte that is not 0 is true";
    }
    {
        HeaderRecord record(*database, DwgVersion::R2004);
        record.locate([](PvDbHeaderValues& header) { header.set(PvDbVar::OBSCUREDLTYPE, std::int16_t{3}); });
        record.readWith(std::uint8_t{200});
        EXPECT_EQ(int16(PvDbVar::OBSCUREDLTYPE), 200) << "an unsigned byte";
    }
    {
        HeaderRecord record(*database, DwgVersion::R2000);
        record.locate([](PvDbHeaderValues& header) { header.set(PvDbVar::Dimzin, std::uint8_t{3}); });
        record.readWith(std::int16_t{0x108});
        EXPECT_EQ(values().get(PvDbVar::Dimzin).as<std::uint8_t>(), 8) << "the low byte of a short";
    }
    {
        HeaderRecord record(*database, DwgVersion::R2000);
        record.locate([](PvDbHeaderValues& header) { header.TDUCREATE = {header.TDUCREATE.julianDay(), 1000}; });
        record.readWith(std::uint32_t{86'400'000});
        EXPECT_EQ(values().TDUCREATE.msecPastMidnight(), 86'399'999u) << "the last millisecond of the day";
    }
}

TEST_F(DwgHeaderReader, AcceptsARecordThatEndsInsideItsTail)
{
    PvBinaryData bytes;
    PvDwgStream writer;
    writer.setVersion(DwgVersion::R2004);
    writer.attachForWriting(bytes);
    writer.writeInt16(1);
    writer.writeInt16(2);
    writer.writeInt16(3);
    writer.writeInt16(4);
    writer.writeInt32(5);

    PvDwgStream reader(bytes);
    reader.setVersion(DwgVersion::R2004);
    EXPECT_NO_THROW(pvDbSkipDwgHeaderTail(reader));
    EXPECT_THROW(reader.readInt32(), PvError) << "the tail was read up to where the record ends";
}
