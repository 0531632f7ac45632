// Entities of a real R2000 drawing whose one reference to a style, a layer or a linetype is made to name an object
// that the file does not have, or one of another class: each is read, and draws what it drew.

#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/mleaders/PvDbMLeader.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/io/PvDbObjectOffsets.h"
#include "kernel/db/io/dwg/PvDwgCrc16.h"
#include "kernel/db/io/dwg/PvDwgReader.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/db/io/dwg/DwgFileBytes.h"
#include "tests/support/RealDrawings.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr const char* kDrawing = "twins/showcase-AC1015.dwg";
constexpr int kBitsPerByte = 8;

/// Bits of a record, the first one the highest bit of its first byte.
class RecordBits
{
public:
    explicit RecordBits(std::span<std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size() * kBitsPerByte; }
    std::uint64_t read(std::size_t& bit, int count) const
    {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i, ++bit)
            value = value << 1 | ((m_bytes[bit / kBitsPerByte] >> (7 - bit % kBitsPerByte)) & 1u);
        return value;
    }
    void write(std::size_t bit, int count, std::uint64_t value)
    {
        for (int i = count - 1; i >= 0; --i, ++bit) {
            const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % kBitsPerByte));
            std::uint8_t& byte = m_bytes[bit / kBitsPerByte];
            byte = (value >> i) & 1u ? byte | mask : byte & ~mask;
        }
    }

private:
    std::span<std::uint8_t> m_bytes;
};

/// A reference of a record's handle area: its code, the handle that it names and where its bytes of handle lie.
struct Reference {
    int code;
    std::uint64_t target;
    std::size_t valueBit;
    int bytes;
};

/// The references of an R2000 record's data: a bit short type, a raw long that gives where the references start, and
/// each reference as a code, a byte count and that many bytes, absolute or relative to the object's own handle.
std::vector<Reference> referencesOf(const RecordBits& bits, std::uint64_t ownHandle)
{
    std::size_t bit = 0;
    constexpr int kBitShortOfByte = 1, kBitShortOfNone = 2, kBitShortOf256 = 3;
    const auto typeCode = static_cast<int>(bits.read(bit, 2));
    if (typeCode != kBitShortOfNone && typeCode != kBitShortOf256)
        bits.read(bit, typeCode == kBitShortOfByte ? 8 : 16);
    std::uint64_t start = 0;
    for (int i = 0; i < 4; ++i)
        start |= bits.read(bit, 8) << (8 * i);
    std::vector<Reference> references;
    for (bit = start; bit + kBitsPerByte <= bits.size();) {
        const auto code = static_cast<int>(bits.read(bit, 4));
        const auto count = static_cast<int>(bits.read(bit, 4));
        if (bit + count * kBitsPerByte > bits.size())
            break;
        const std::size_t valueBit = bit;
        const std::uint64_t value = bits.read(bit, count * kBitsPerByte);
        constexpr int kNext = 6, kPrevious = 8, kAfter = 0xA, kBefore = 0xC;
        const std::uint64_t target = code == kNext       ? ownHandle + 1
                                     : code == kPrevious ? ownHandle - 1
                                     : code == kAfter    ? ownHandle + value
                                     : code == kBefore   ? ownHandle - value
                                                         : value;
        references.push_back({code, target, valueBit, count});
    }
    return references;
}

/// A database as a host creates one to read a file into.
struct DatabaseToRead {
    RunningKernel kernel;
    RecordingHost host;
    PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
};

/// Read in part, a drawing notes where each record that it reads lies.
void read(DatabaseToRead& drawing, const PvBinaryData& file, bool partly = false)
{
    pvDwgReadFile(*drawing.database, memoryFile(file), {}, nullptr, partly);
}

/// The file with the last reference of the object's record to `from` made an absolute hard pointer to `to`, of as
/// many bytes, and the record's CRC made again; the record: a size of two bytes, its data, the CRC of both.
PvBinaryData withReference(PvBinaryData file, std::uint64_t offset, PvDbHandle object, PvDbHandle from, PvDbHandle to)
{
    constexpr std::uint8_t kSecondWord = 0x80;
    EXPECT_FALSE(file[offset + 1] & kSecondWord) << "a size of one word";
    const std::size_t size = file[offset] | file[offset + 1] << 8;
    RecordBits bits(std::span(file.data() + offset + 2, size));
    const std::vector<Reference> references = referencesOf(bits, object.value());
    const auto last = std::ranges::find(references.rbegin(), references.rend(), from.value(), &Reference::target);
    if (last == references.rend()) {
        ADD_FAILURE() << "the record names no " << from.toString().toUtf8();
        return file;
    }
    constexpr int kHardPointer = 5;
    EXPECT_LT(to.value(), std::uint64_t{1} << (last->bytes * kBitsPerByte)) << "as many bytes as the reference had";
    bits.write(last->valueBit - 8, 4, kHardPointer);
    bits.write(last->valueBit, last->bytes * kBitsPerByte, to.value());
    const std::uint16_t crc = pvDwgCrc16(kDwgCrc16SectionSeed, {file.data() + offset, size + 2});
    file[offset + 2 + size] = static_cast<std::uint8_t>(crc);
    file[offset + 3 + size] = static_cast<std::uint8_t>(crc >> 8);
    return file;
}

/// The first entity of model space that `fits`.
PvDbObjectId firstEntity(PvDbDatabase& database, const std::function<bool(const PvDbEntity&)>& fits)
{
    for (const auto& entity : database.getModelSpaceId().openObject<PvDbBlockTableRecord>()->entities()) {
        if (fits(*entity))
            return entity->objectId();
    }
    return {};
}

template <class Entity>
bool isA(const PvDbEntity& entity)
{
    return pvCast<Entity>(&entity) != nullptr;
}

/// A reference that one kind of entity keeps, to a record that it draws with another in its stead where its own does
/// not open. A multiline is no such entity: one whose style does not open is named as one that cannot be drawn.
struct DanglingCase {
    const char* what;
    std::function<bool(const PvDbEntity&)> fits;
    std::function<PvDbObjectId(const PvDbEntity&)> reference;
};

bool hasOwnLinetype(const PvDbEntity& entity)
{
    const PvDbDatabase& drawing = *entity.database();
    const PvDbObjectId linetype = entity.linetypeId();
    return linetype && linetype != drawing.getLinetypeByLayerId() && linetype != drawing.getLinetypeByBlockId() &&
           linetype != drawing.getLinetypeContinuousId();
}

const DanglingCase kCases[] = {
    {"a text's style", isA<PvDbText>, [](const PvDbEntity& e) { return pvCast<PvDbText>(&e)->textStyle(); }},
    {"a multiline text's style", isA<PvDbMText>,
     [](const PvDbEntity& e) { return pvCast<PvDbMText>(&e)->textStyle(); }},
    {"a dimension's style", isA<PvDbDimension>,
     [](const PvDbEntity& e) { return pvCast<PvDbDimension>(&e)->dimensionStyle(); }},
    {"a table's style", isA<PvDbTable>, [](const PvDbEntity& e) { return pvCast<PvDbTable>(&e)->tableStyle(); }},
    {"a multileader's style", isA<PvDbMLeader>,
     [](const PvDbEntity& e) { return pvCast<PvDbMLeader>(&e)->properties().styleId; }},
    {"an entity's linetype", hasOwnLinetype, [](const PvDbEntity& e) { return e.linetypeId(); }},
    {"an entity's layer", [](const PvDbEntity&) { return true; }, [](const PvDbEntity& e) { return e.layerId(); }},
};

/// What a drawing holds, primitive by primitive: its kind.
std::vector<RecordedPrimitive::Kind> kindsOf(const std::vector<RecordedPrimitive>& primitives)
{
    std::vector<RecordedPrimitive::Kind> kinds;
    for (const RecordedPrimitive& primitive : primitives)
        kinds.push_back(primitive.kind);
    return kinds;
}

/// A handle of as many bytes as `like` that names no object of the drawing.
PvDbHandle unusedHandleLike(PvDbDatabase& database, PvDbHandle like)
{
    int bytes = 1;
    while (like.value() >> (bytes * kBitsPerByte))
        ++bytes;
    std::uint64_t value = (std::uint64_t{1} << (bytes * kBitsPerByte)) - 1;
    while (database.getObjectId(PvDbHandle(value)))
        --value;
    return PvDbHandle(value);
}

} // namespace

/// Each reference made to name a handle that no object has, and the block table, which is no record of the kind: the
/// entity is read, and draws as many primitives of the same kinds as it did.
TEST(PvDwgDanglingReference, AnEntityWhoseReferenceNamesNoRecordDrawsAsItDid)
{
    REQUIRE_REAL_DRAWINGS();
    const PvBinaryData original = bytesOf(realDrawingsFolder() / kDrawing);
    for (const DanglingCase& dangling : kCases) {
        SCOPED_TRACE(dangling.what);
        DatabaseToRead intact;
        read(intact, original, true);
        const PvDbObjectId id = firstEntity(*intact.database, dangling.fits);
        ASSERT_TRUE(id);
        const auto entity = id.safeOpenObject<PvDbEntity>();
        const PvDbObjectId reference = dangling.reference(*entity);
        ASSERT_TRUE(reference);
        const auto offset = intact.database->feature<PvDbObjectOffsets>().offsetOf(id.getHandle());
        ASSERT_TRUE(offset);
        const auto drawn = kindsOf(recordDrawing(intact.database.get(), *entity));
        ASSERT_FALSE(drawn.empty());

        const PvDbHandle targets[] = {unusedHandleLike(*intact.database, reference.getHandle()),
                                      intact.database->getBlockTableId().getHandle()};
        for (const PvDbHandle target : targets) {
            SCOPED_TRACE(target.toString().toUtf8());
            DatabaseToRead spoilt;
            read(spoilt, withReference(original, *offset, id.getHandle(), reference.getHandle(), target));
            const auto readAgain = spoilt.database->getObjectId(id.getHandle()).openObject<PvDbEntity>();
            ASSERT_TRUE(readAgain);
            EXPECT_EQ(kindsOf(recordDrawing(spoilt.database.get(), *readAgain)), drawn);
        }
    }
}
