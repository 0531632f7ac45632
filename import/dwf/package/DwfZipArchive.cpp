#include "import/dwf/package/DwfZipArchive.h"

#include "import/dwf/package/DwfCrc32.h"
#include "import/dwf/package/DwfZipCipher.h"
#include "kernel/runtime/PvError.h"
#include "platform/PvPlatformFileMapping.h"
#include "platform/PvPlatformProcessors.h"

#include <unzip.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace {

/// The flag bits of an entry's header that the reader looks at.
constexpr unsigned long kEnciphered = 1u << 0;
constexpr unsigned long kHasDataDescriptor = 1u << 3;

constexpr int kStored = 0;
constexpr int kDeflated = Z_DEFLATED;

/// Entry names are at most 65,535 bytes: their length is a 16-bit field.
constexpr std::size_t kLongestName = 0xffff;
/// The smallest directory record: each entry costs at least this many bytes, which bounds the count of entries.
constexpr std::size_t kDirectoryRecordSize = 46;
/// Deflate cannot pack more tightly than this many bytes into one: an entry that claims more than its packed size
/// allows is damaged, and its claim only a hint.
constexpr std::uint64_t kMostDeflateRatio = 1032;
/// An entry whose claim cannot be right grows from this size, doubling.
constexpr std::size_t kInflateStep = 64 * 1024;
/// An entry's bytes are made and summed for its CRC this many at a time, so that each piece is summed while the
/// cache still holds it.
constexpr std::size_t kCheckedPiece = 64 * 1024;
/// A reader of an arriving entry that has caught up with the inflation waits for this many more bytes.
constexpr std::size_t kArrivalBatch = 4 * kCheckedPiece;

[[noreturn]] void damaged(std::string_view what)
{
    throw PvError(PvResult::UnsupportedFileFormat, PvString::fromUtf8(what));
}

/// The memory that minizip reads through its file functions.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::uint64_t position = 0;
};

voidpf ZCALLBACK openMemory(voidpf opaque, const void* /*name*/, int /*mode*/)
{
    return opaque;
}

uLong ZCALLBACK readMemory(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size)
{
    auto& file = *static_cast<MemoryFile*>(stream);
    const std::uint64_t left = file.position < file.bytes.size() ? file.bytes.size() - file.position : 0;
    const auto count = static_cast<uLong>(std::min<std::uint64_t>(size, left));
    if (count > 0)
        std::memcpy(buffer, file.bytes.data() + file.position, count);
    file.position += count;
    return count;
}

uLong ZCALLBACK writeMemory(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK tellMemory(voidpf /*opaque*/, voidpf stream)
{
    return static_cast<MemoryFile*>(stream)->position;
}

long ZCALLBACK seekMemory(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin)
{
    auto& file = *static_cast<MemoryFile*>(stream);
    std::uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = file.position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = file.bytes.size(); break;
    default: return -1;
    }
    // minizip passes backward moves from the end as the two's complement of their distance.
    const std::uint64_t target = base + offset;
    if (target > file.bytes.size())
        return -1;
    file.position = target;
    return 0;
}

int ZCALLBACK closeMemory(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK errorMemory(voidpf, voidpf)
{
    return 0;
}

/// Where the inflation of an entry starts: a claim that the packed bytes can hold is taken as it stands, so that a
/// sound entry inflates into room of its exact size.
std::size_t firstInflationSize(std::size_t packedSize, std::uint64_t claimedSize)
{
    const std::uint64_t possible =
        std::min<std::uint64_t>(packedSize * kMostDeflateRatio + kInflateStep, DwfZipArchive::kLargestEntry);
    return static_cast<std::size_t>(claimedSize <= possible ? std::max<std::uint64_t>(claimedSize, 1) : kInflateStep);
}

/// Inflates raw deflate data into `result`, growing it by what the data holds rather than by what the header claims:
/// `grow(size)` gives it room for `size` bytes, keeping those inflated. `inflated(count)` hears of each piece of at
/// most kCheckedPiece bytes, with the count inflated so far, and answers whether to go on. Answers the count inflated.
template <class Grow, class Inflated>
std::size_t inflateRaw(std::string_view name, std::span<const std::uint8_t> deflated, DwfEntryBytes& result,
                       Grow&& grow, Inflated&& inflated)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        damaged("the inflater cannot start");
    z.next_in = const_cast<Bytef*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    std::size_t produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (produced == result.size()) {
            if (result.size() >= DwfZipArchive::kLargestEntry) {
                inflateEnd(&z);
                damaged("the entry " + std::string(name) + " inflates beyond any sheet's size");
            }
            grow(std::min<std::size_t>(result.size() * 2, DwfZipArchive::kLargestEntry));
        }
        z.next_out = result.data() + produced;
        z.avail_out = static_cast<uInt>(std::min(result.size() - produced, kCheckedPiece));
        status = inflate(&z, Z_NO_FLUSH);
        produced = static_cast<std::size_t>(z.next_out - result.data());
        if (!inflated(produced))
            break;
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        damaged("the deflate stream of the entry " + std::string(name) + " is damaged or cut short");
    return produced;
}

/// Inflates the raw deflate data of the entry `name` at once.
DwfEntryBytes inflateWhole(std::string_view name, std::span<const std::uint8_t> deflated, std::uint64_t claimedSize,
                           DwfCrc32& crc)
{
    DwfEntryBytes result(firstInflationSize(deflated.size(), claimedSize));
    std::size_t summed = 0;
    const auto sumPiece = [&](std::size_t count) {
        crc.add({result.data() + summed, count - summed});
        summed = count;
        return true;
    };
    const std::size_t produced = inflateRaw(
        name, deflated, result, [&](std::size_t size) { result.resize(size); }, sumPiece);
    result.resize(produced); // a claim larger than the entry holds no memory beyond the inflation
    return result;
}

/// A stored entry's bytes, copied.
DwfEntryBytes copyStored(std::span<const std::uint8_t> stored, DwfCrc32& crc)
{
    DwfEntryBytes result(stored.size());
    for (std::size_t at = 0; at < stored.size(); at += kCheckedPiece) {
        const std::size_t count = std::min(kCheckedPiece, stored.size() - at);
        std::memcpy(result.data() + at, stored.data() + at, count);
        crc.add({result.data() + at, count});
    }
    return result;
}

/// The end-of-directory record: its signature, four counts of disks and entries, the directory's size and offset,
/// and the length of the comment after it.
constexpr std::uint8_t kEndOfDirectorySignature[] = {'P', 'K', 5, 6};
constexpr std::size_t kEndOfDirectorySize = 22;
constexpr std::size_t kDirectorySizeField = 12;
constexpr std::size_t kDirectoryOffsetField = 16;
constexpr std::size_t kCommentLengthField = 20;

template <class Number>
Number numberAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    Number number = 0;
    for (std::size_t i = sizeof number; i-- > 0;)
        number = static_cast<Number>(number << 8 | bytes[at + i]);
    return number;
}

/// The package without the bytes that follow its directory's end, as a copy that ran on past the end leaves them.
/// The last end record whose directory ends right before it is the package's: the zip reader takes the very last one
/// and would read every entry as shifted by the bytes between. Bytes in which no record is whole stay as they are.
std::span<const std::uint8_t> withoutTrailingBytes(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint32_t kZip64Marker = 0xffffffff;
    // Searched for by the signature's first byte, which the C library finds many bytes at a time: a copy may have run
    // on past the package by gigabytes of zeros, which are not searched where the file holds them as a hole.
    std::size_t searched = bytes.size() < kEndOfDirectorySize ? 0 : bytes.size() - kEndOfDirectorySize + 1;
    searched = std::min(searched, pvStoredByteCount(bytes));
    while (const void* const first = memrchr(bytes.data(), kEndOfDirectorySignature[0], searched)) {
        const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(first) - bytes.data());
        searched = at;
        if (std::memcmp(bytes.data() + at, kEndOfDirectorySignature, sizeof kEndOfDirectorySignature) != 0)
            continue;
        const auto size = numberAt<std::uint32_t>(bytes, at + kDirectorySizeField);
        const auto offset = numberAt<std::uint32_t>(bytes, at + kDirectoryOffsetField);
        const std::size_t end = at + kEndOfDirectorySize + numberAt<std::uint16_t>(bytes, at + kCommentLengthField);
        // A package of more than 4 GiB says where its directory lies elsewhere.
        if (size == kZip64Marker || offset == kZip64Marker)
            return bytes;
        if (std::uint64_t{offset} + size == at && end <= bytes.size())
            return bytes.first(end);
    }
    return bytes;
}

/// A local header: its signature, a fixed part with the lengths of the name and of an extra field that follow it, and
/// then the entry's packed bytes.
constexpr std::uint8_t kLocalHeaderSignature[] = {'P', 'K', 3, 4};
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalNameLengthField = 26;

/// The name of the local header that begins at `at`, or nullopt where none lies there whole.
std::optional<std::string> localHeaderNameAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    if (bytes.size() - at < kLocalHeaderSize ||
        std::memcmp(bytes.data() + at, kLocalHeaderSignature, sizeof kLocalHeaderSignature) != 0)
        return std::nullopt;
    const std::size_t nameLength = numberAt<std::uint16_t>(bytes, at + kLocalNameLengthField);
    if (nameLength > bytes.size() - at - kLocalHeaderSize)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes.data() + at + kLocalHeaderSize), nameLength);
}

/// The name that the current entry's local header gives it, or nullopt when that header cannot be read. A damaged
/// directory record can name an entry otherwise than the entry names itself.
std::optional<std::string> localNameOfCurrent(unzFile zip, std::size_t nameLength, std::span<const std::uint8_t> bytes)
{
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile3(zip, &method, &level, 1, nullptr) != UNZ_OK)
        return std::nullopt;
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(zip);
    const int extraLength = unzGetLocalExtrafield(zip, nullptr, 0);
    unzCloseCurrentFile(zip);
    // The local header ends in the name and then its extra field, right before the packed bytes.
    if (extraLength < 0 || start > bytes.size() || start < nameLength + static_cast<ZPOS64_T>(extraLength))
        return std::nullopt;
    const auto* name = bytes.data() + (start - static_cast<ZPOS64_T>(extraLength) - nameLength);
    return std::string(reinterpret_cast<const char*>(name), nameLength);
}

} // namespace

/// The open archive and the memory it reads.
struct DwfZipArchive::Reader {
    explicit Reader(std::span<const std::uint8_t> bytes) : file{withoutTrailingBytes(bytes)}
    {
        zlib_filefunc64_def functions{openMemory, readMemory,  writeMemory, tellMemory,
                                      seekMemory, closeMemory, errorMemory, &file};
        zip = unzOpen2_64(&file, &functions);
    }
    ~Reader()
    {
        if (zip)
            unzClose(zip);
    }

    MemoryFile file;
    unzFile zip = nullptr;
};

void DwfEntryBytes::resize(std::size_t size)
{
    if (size <= m_capacity && size >= m_capacity / 2) {
        m_size = size;
        return;
    }
    DwfEntryBytes moved(size);
    if (const std::size_t kept = std::min(size, m_size); kept > 0)
        std::memcpy(moved.data(), data(), kept);
    *this = std::move(moved);
}

DwfZipArchive::DwfZipArchive(std::span<const std::uint8_t> bytes) : m_reader(std::make_unique<Reader>(bytes))
{
    unzFile zip = m_reader->zip;
    if (!zip)
        damaged("the package's zip directory is missing or damaged");
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > bytes.size() / kDirectoryRecordSize)
        damaged("the package's zip directory claims more entries than it can hold");
    std::string name(kLongestName, '\0');
    // The names of the records that lead to no local header, and those of the local headers that records name
    // otherwise.
    std::set<std::string, std::less<>> lost;
    std::vector<std::string> namedByHeadersAlone;
    for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK)
            damaged("the package's zip directory is damaged");
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged("an entry of the package's zip directory is damaged");
        unz64_file_pos position{};
        unzGetFilePos64(zip, &position);
        std::string entryName(name.data(), std::min<std::size_t>(info.size_filename, name.size()));
        // A record that names its entry otherwise than the entry's own header does has been damaged, or that header
        // has: the entry is read by the record as ever, and a name that the record lost fails as the record's damage.
        const std::optional<std::string> ownName = localNameOfCurrent(zip, entryName.size(), m_reader->file.bytes);
        if (!ownName)
            lost.insert(entryName);
        else if (*ownName != entryName)
            namedByHeadersAlone.push_back(*ownName);
        if (m_entries.emplace(entryName, Entry{position.pos_in_zip_directory, position.num_of_file}).second)
            m_names.push_back(std::move(entryName));
    }
    for (const std::string& headerName : namedByHeadersAlone)
        addDamagedRecordOf(headerName);
    if (!lost.empty())
        addEntriesFoundByTheirHeaders(lost);
}

void DwfZipArchive::addDamagedRecordOf(const std::string& name)
{
    if (m_entries.emplace(name, Entry{.damage = Entry::Damage::NameLost}).second)
        m_names.push_back(name);
}

void DwfZipArchive::addEntriesFoundByTheirHeaders(const std::set<std::string, std::less<>>& lost)
{
    const std::span<const std::uint8_t> bytes = m_reader->file.bytes;
    const auto signatureEnd = std::end(kLocalHeaderSignature);
    // No header lies in the hole in which a file ends.
    const auto searchedEnd = bytes.begin() + static_cast<std::ptrdiff_t>(pvStoredByteCount(bytes));
    for (auto at = bytes.begin();
         (at = std::search(at, searchedEnd, std::begin(kLocalHeaderSignature), signatureEnd)) != searchedEnd; ++at) {
        const std::optional<std::string> name = localHeaderNameAt(bytes, static_cast<std::size_t>(at - bytes.begin()));
        if (!name)
            continue;
        if (lost.contains(*name))
            m_entries[*name].damage = Entry::Damage::LeadsElsewhere;
        else
            addDamagedRecordOf(*name);
    }
}

DwfZipArchive::~DwfZipArchive() = default;

struct DwfPackedEntry {
    std::string name;
    bool enciphered = false;
    bool deflated = false;
    std::uint32_t crc = 0;
    std::uint64_t claimedSize = 0;
    /// In the package, or in `deciphered`.
    std::span<const std::uint8_t> data;
    DwfEntryBytes deciphered;

    /// Throws unless the bytes made match the entry's CRC: a wrong password can give bytes that inflate.
    void check(const DwfCrc32& made) const
    {
        if (made.value() == crc)
            return;
        if (enciphered)
            throw PvError(PvResult::PasswordIsIncorrect);
        damaged("the entry " + name + " does not match its CRC");
    }
};

DwfPackedEntry DwfZipArchive::locate(std::string_view name, std::string_view password) const
{
    const auto found = m_entries.find(name);
    if (found == m_entries.end())
        damaged("the package has no entry " + std::string(name));
    if (found->second.damage == Entry::Damage::LeadsElsewhere)
        damaged("the zip directory entry of " + std::string(name) + " does not match its local header");
    unzFile zip = m_reader->zip;
    const unz64_file_pos position{found->second.directoryOffset, found->second.fileNumber};
    unz_file_info64 info{};
    if (found->second.damage == Entry::Damage::NameLost || unzGoToFilePos64(zip, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        damaged("the zip directory entry of " + std::string(name) + " is damaged");
    if (info.compression_method != kStored && info.compression_method != kDeflated)
        damaged("the entry " + std::string(name) + " is packed in a way that DWF packages do not use");
    if (info.compressed_size > m_reader->file.bytes.size() || info.uncompressed_size > kLargestEntry)
        damaged("the entry " + std::string(name) + " claims more bytes than the package holds");

    // The packed bytes are read where they lie in the package: raw, so that minizip only finds where they begin.
    int method = 0;
    int level = 0;
    if (unzOpenCurrentFile3(zip, &method, &level, 1, nullptr) != UNZ_OK)
        damaged("the local header of " + std::string(name) + " is damaged");
    const ZPOS64_T start = unzGetCurrentFileZStreamPos64(zip);
    unzCloseCurrentFile(zip);
    const std::span<const std::uint8_t> package = m_reader->file.bytes;
    if (start > package.size() || info.compressed_size > package.size() - start)
        damaged("the entry " + std::string(name) + " is cut short");

    DwfPackedEntry packed{.name = std::string(name),
                          .enciphered = (info.flag & kEnciphered) != 0,
                          .deflated = info.compression_method == kDeflated,
                          .crc = static_cast<std::uint32_t>(info.crc),
                          .claimedSize = info.uncompressed_size,
                          .data = package.subspan(start, static_cast<std::size_t>(info.compressed_size))};
    if (packed.enciphered) {
        if (packed.data.size() < DwfZipCipher::kHeaderSize)
            damaged("the enciphered entry " + std::string(name) + " is cut short");
        packed.deciphered = DwfEntryBytes(packed.data.size());
        std::memcpy(packed.deciphered.data(), packed.data.data(), packed.data.size());
        DwfZipCipher cipher(password);
        cipher.decipher({packed.deciphered.data(), packed.deciphered.size()});
        // The header's last byte repeats the top byte of the CRC, or of the time when a data descriptor follows.
        const auto check =
            static_cast<std::uint8_t>((info.flag & kHasDataDescriptor) ? info.dosDate >> 8 : info.crc >> 24);
        if (packed.deciphered.data()[DwfZipCipher::kHeaderSize - 1] != check)
            throw PvError(PvResult::PasswordIsIncorrect);
        packed.data = std::span<const std::uint8_t>(packed.deciphered).subspan(DwfZipCipher::kHeaderSize);
    }
    return packed;
}

DwfEntryBytes DwfZipArchive::read(std::string_view name, std::string_view password) const
{
    const DwfPackedEntry packed = locate(name, password);
    DwfCrc32 crc;
    DwfEntryBytes result =
        packed.deflated ? inflateWhole(name, packed.data, packed.claimedSize, crc) : copyStored(packed.data, crc);
    packed.check(crc);
    return result;
}

/// The thread that inflates an arriving entry, and what it shares with the reader of the entry's bytes.
struct DwfArrivingEntry::Inflation {
    explicit Inflation(DwfPackedEntry&& entry)
        : packed(std::move(entry)), bytes(firstInflationSize(packed.data.size(), packed.claimedSize))
    {}

    /// On the thread: inflates the entry piece by piece, each one arriving as it is made. The reader sums them for
    /// the CRC as it takes them, since it has time to spare while the inflation is the slower of the two.
    void run()
    {
        try {
            const auto grow = [&](std::size_t size) {
                // The bytes read so far stay where they are: they are copied to the larger room.
                DwfEntryBytes larger(size);
                std::memcpy(larger.data(), bytes.data(), bytes.size());
                const std::lock_guard lock(mutex);
                outgrown.push_back(std::exchange(bytes, std::move(larger)));
            };
            const auto inflated = [&](std::size_t count) {
                bool awaited = false;
                {
                    const std::lock_guard lock(mutex);
                    arrived = count;
                    awaited = wanted != 0 && arrived >= wanted;
                }
                if (awaited)
                    arrival.notify_one();
                return !stopping.load(std::memory_order_relaxed);
            };
            inflateRaw(packed.name, packed.data, bytes, grow, inflated);
        } catch (...) {
            const std::lock_guard lock(mutex);
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        arrival.notify_all();
    }

    DwfPackedEntry packed;
    std::atomic<bool> stopping = false;
    std::mutex mutex;
    std::condition_variable arrival;
    // Guarded by the mutex, but for the bytes beyond those that have arrived, which the thread alone writes.
    DwfEntryBytes bytes;
    /// The room that the entry outgrew, kept for the bytes that were read there.
    std::vector<DwfEntryBytes> outgrown;
    std::size_t arrived = 0;
    /// What the reader waits for, 0 while it does not wait.
    std::size_t wanted = 0;
    bool ended = false;
    std::exception_ptr failure;
    std::thread thread;

    // The reader's alone: the CRC of the bytes that it has taken, and their count.
    DwfCrc32 crc;
    std::size_t summed = 0;

    /// Adds the arrived bytes beyond those summed to the CRC.
    void sum(std::span<const std::uint8_t> arrivedBytes)
    {
        for (; summed < arrivedBytes.size(); summed = std::min(summed + kCheckedPiece, arrivedBytes.size()))
            crc.add(arrivedBytes.subspan(summed, std::min(kCheckedPiece, arrivedBytes.size() - summed)));
    }
};

namespace {

/// Whether a thread that inflates beside its reader would find a processor of its own: where the machine's other
/// work keeps every processor but the reader's busy, the thread waits for its turn at one while the reader waits for
/// its bytes, and inflating them first on the reader's own costs less. Yes where the system does not tell.
bool inflationFindsProcessor()
{
    constexpr int kReaderAndInflation = 2;
    const std::optional<PvProcessorLoad> load = pvProcessorLoad();
    return !load || load->idleProcessors() >= kReaderAndInflation;
}

} // namespace

std::unique_ptr<DwfArrivingEntry> DwfZipArchive::startReading(std::string_view name, std::string_view password) const
{
    DwfPackedEntry packed = locate(name, password);
    if (!packed.deflated || packed.claimedSize < kLeastArriving || !inflationFindsProcessor())
        return nullptr;
    // The entry owns the inflation before its thread starts, so that no failure after the start leaves the thread
    // unjoined.
    std::unique_ptr<DwfArrivingEntry> entry(
        new DwfArrivingEntry(std::make_unique<DwfArrivingEntry::Inflation>(std::move(packed))));
    DwfArrivingEntry::Inflation& inflation = *entry->m_inflation;
    try {
        inflation.thread = std::thread([target = &inflation] { target->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return entry;
}

DwfArrivingEntry::DwfArrivingEntry(std::unique_ptr<Inflation> inflation) : m_inflation(std::move(inflation)) {}

DwfArrivingEntry::~DwfArrivingEntry()
{
    if (m_inflation->thread.joinable()) {
        m_inflation->stopping = true;
        m_inflation->thread.join();
    }
}

std::span<const std::uint8_t> DwfArrivingEntry::await(std::size_t size)
{
    Inflation& inflation = *m_inflation;
    std::unique_lock lock(inflation.mutex);
    if (inflation.arrived < size && !inflation.ended) {
        // A reader that has caught up waits for a few pieces more, so that neither thread wakes the other for each.
        inflation.wanted = std::max(size, inflation.arrived + kArrivalBatch);
        inflation.arrival.wait(lock, [&] { return inflation.arrived >= inflation.wanted || inflation.ended; });
        inflation.wanted = 0;
    }
    const std::span<const std::uint8_t> arrived(inflation.bytes.data(), inflation.arrived);
    lock.unlock();
    inflation.sum(arrived);
    return arrived;
}

DwfEntryBytes DwfArrivingEntry::finish()
{
    Inflation& inflation = *m_inflation;
    inflation.thread.join();
    if (inflation.failure)
        std::rethrow_exception(inflation.failure);
    inflation.sum({inflation.bytes.data(), inflation.arrived});
    inflation.packed.check(inflation.crc);
    inflation.outgrown.clear();
    inflation.bytes.resize(inflation.arrived); // a claim larger than the entry holds no memory beyond the inflation
    return std::move(inflation.bytes);
}
