#include "import/dwf/package/DwfZipArchive.h"

#include "import/dwf/package/DwfCrc32.h"
#include "import/dwf/package/DwfZipCipher.h"
#include "kernel/runtime/PvError.h"

#include <unzip.h>
#include <zlib.h>

#include <cstring>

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

/// Inflates raw deflate data, growing the result by what it holds rather than by what the header claims.
DwfEntryBytes inflateRaw(std::span<const std::uint8_t> deflated, std::uint64_t claimedSize, DwfCrc32& crc)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        damaged("the inflater cannot start");
    // A claim that the packed bytes can hold is taken as it stands, so that a sound entry inflates in one piece.
    const std::uint64_t possible =
        std::min<std::uint64_t>(deflated.size() * kMostDeflateRatio + kInflateStep, DwfZipArchive::kLargestEntry);
    DwfEntryBytes result(
        static_cast<std::size_t>(claimedSize <= possible ? std::max<std::uint64_t>(claimedSize, 1) : kInflateStep));
    z.next_in = const_cast<Bytef*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    std::size_t produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (produced == result.size()) {
            if (result.size() >= DwfZipArchive::kLargestEntry) {
                inflateEnd(&z);
                damaged("an entry inflates beyond any sheet's size");
            }
            result.resize(std::min<std::size_t>(result.size() * 2, DwfZipArchive::kLargestEntry));
        }
        z.next_out = result.data() + produced;
        z.avail_out = static_cast<uInt>(std::min(result.size() - produced, kCheckedPiece));
        status = inflate(&z, Z_NO_FLUSH);
        const auto end = static_cast<std::size_t>(z.next_out - result.data());
        crc.add({result.data() + produced, end - produced});
        produced = end;
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break;
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        damaged("an entry's deflate stream is damaged or cut short");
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

} // namespace

/// The open archive and the memory it reads.
struct DwfZipArchive::Reader {
    explicit Reader(std::span<const std::uint8_t> bytes) : file{bytes}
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
    for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK)
            damaged("the package's zip directory is damaged");
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged("an entry of the package's zip directory is damaged");
        unz64_file_pos position{};
        unzGetFilePos64(zip, &position);
        std::string entryName(name.data(), std::min<std::size_t>(info.size_filename, name.size()));
        if (m_entries.emplace(entryName, Entry{position.pos_in_zip_directory, position.num_of_file}).second)
            m_names.push_back(std::move(entryName));
    }
}

DwfZipArchive::~DwfZipArchive() = default;

DwfEntryBytes DwfZipArchive::read(std::string_view name, std::string_view password) const
{
    const auto found = m_entries.find(name);
    if (found == m_entries.end())
        damaged("the package has no entry " + std::string(name));
    unzFile zip = m_reader->zip;
    const unz64_file_pos position{found->second.directoryOffset, found->second.fileNumber};
    unz_file_info64 info{};
    if (unzGoToFilePos64(zip, &position) != UNZ_OK ||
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
    std::span<const std::uint8_t> data = package.subspan(start, static_cast<std::size_t>(info.compressed_size));

    DwfEntryBytes deciphered;
    if (info.flag & kEnciphered) {
        if (data.size() < DwfZipCipher::kHeaderSize)
            damaged("the enciphered entry " + std::string(name) + " is cut short");
        deciphered = DwfEntryBytes(data.size());
        std::memcpy(deciphered.data(), data.data(), data.size());
        DwfZipCipher cipher(password);
        cipher.decipher({deciphered.data(), deciphered.size()});
        // The header's last byte repeats the top byte of the CRC, or of the time when a data descriptor follows.
        const auto check =
            static_cast<std::uint8_t>((info.flag & kHasDataDescriptor) ? info.dosDate >> 8 : info.crc >> 24);
        if (deciphered.data()[DwfZipCipher::kHeaderSize - 1] != check)
            throw PvError(PvResult::PasswordIsIncorrect);
        data = std::span<const std::uint8_t>(deciphered).subspan(DwfZipCipher::kHeaderSize);
    }
    DwfCrc32 crc;
    DwfEntryBytes result =
        info.compression_method == kDeflated ? inflateRaw(data, info.uncompressed_size, crc) : copyStored(data, crc);
    if (crc.value() != info.crc) {
        if (info.flag & kEnciphered)
            throw PvError(PvResult::PasswordIsIncorrect);
        damaged("the entry " + std::string(name) + " does not match its CRC");
    }
    return result;
}
