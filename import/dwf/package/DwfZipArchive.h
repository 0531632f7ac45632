/// The entries of a zip archive that lies in memory: a DWF 6 package after its 12-byte heading, whose offsets count
/// from the start of the file, or a DWFx package.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// The bytes of one entry, in storage that inflating fills without clearing it first.
class DwfEntryBytes
{
public:
    DwfEntryBytes() = default;
    /// `size` bytes whose values are undefined until written.
    explicit DwfEntryBytes(std::size_t size)
        : m_data(size > 0 ? std::make_unique_for_overwrite<std::uint8_t[]>(size) : nullptr), m_size(size),
          m_capacity(size)
    {}

    std::uint8_t* data() { return m_data.get(); }
    const std::uint8_t* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    operator std::span<const std::uint8_t>() const { return {m_data.get(), m_size}; }

    /// Room for `size` bytes; those that both sizes hold keep their values. Memory goes back only where the bytes
    /// would fill less than half of it.
    void resize(std::size_t size);

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

class DwfArrivingEntry;
/// An entry's packed bytes where they begin, deciphered, with what its directory record says of them.
struct DwfPackedEntry;

/// Entries are found by their names exactly as the archive holds them, backslashes and letter case included. Only
/// stored and deflated entries are read, enciphered or not. Every failure is a PvError: PasswordIsIncorrect for an
/// enciphered entry that the password does not open, UnsupportedFileFormat with the reason for anything damaged.
class DwfZipArchive
{
public:
    /// An entry larger than this is taken for damage: no sheet of a package comes near it.
    static constexpr std::uint64_t kLargestEntry = std::uint64_t(1) << 30;

    /// Reads the archive's directory. The bytes must outlive the archive.
    explicit DwfZipArchive(std::span<const std::uint8_t> bytes);
    ~DwfZipArchive();
    DwfZipArchive(const DwfZipArchive&) = delete;
    DwfZipArchive& operator=(const DwfZipArchive&) = delete;

    bool has(std::string_view name) const { return m_entries.contains(name); }
    /// In the order of the archive's directory, then the names that only local headers give: their directory records
    /// are damaged, and reading them fails as such.
    const std::vector<std::string>& names() const { return m_names; }

    /// The entry's bytes, inflated and checked against its CRC. A password that the entry does not need is ignored.
    DwfEntryBytes read(std::string_view name, std::string_view password = {}) const;

    /// A deflated entry that claims at least this many bytes may inflate while its bytes are read: a smaller one
    /// inflates in less time than a thread takes to start.
    static constexpr std::uint64_t kLeastArriving = std::uint64_t(256) << 10;
    /// Starts inflating the entry on a thread of its own, so that its first bytes can be read while the rest
    /// inflate. Null for an entry that is stored or smaller than kLeastArriving, where no thread can be started, and
    /// where the machine's other work leaves no processor free for one: `read` it then. Throws as `read` does for what
    /// it finds before the inflation: the archive must outlive the entry.
    std::unique_ptr<DwfArrivingEntry> startReading(std::string_view name, std::string_view password = {}) const;

private:
    struct Entry {
        std::uint64_t directoryOffset = 0;
        std::uint64_t fileNumber = 0;
        /// Reading an entry whose record is damaged fails as such.
        enum class Damage {
            None,
            /// Only a local header gives the name: the record that should have given it names another.
            NameLost,
            /// The record leads to no local header, but one of its name lies in the bytes.
            LeadsElsewhere,
        };
        Damage damage = Damage::None;
    };
    struct Reader;

    /// An entry whose name only its local header gives, and whose directory record is thus damaged.
    void addDamagedRecordOf(const std::string& name);
    /// Where a directory record leads to no local header, the local headers are sought in the bytes: the names of
    /// the `lost` records and those that the directory lacks are of damaged records.
    void addEntriesFoundByTheirHeaders(const std::set<std::string, std::less<>>& lost);
    DwfPackedEntry locate(std::string_view name, std::string_view password) const;

    std::unique_ptr<Reader> m_reader;
    std::map<std::string, Entry, std::less<>> m_entries;
    std::vector<std::string> m_names;
};

/// A deflated entry that inflates on a thread of its own while its caller reads the bytes that have arrived. The
/// entry's failures come out of `finish`; until then it only stops arriving.
class DwfArrivingEntry
{
public:
    /// Stops the inflation where it is.
    ~DwfArrivingEntry();
    DwfArrivingEntry(const DwfArrivingEntry&) = delete;
    DwfArrivingEntry& operator=(const DwfArrivingEntry&) = delete;

    /// Waits until at least `size` bytes have arrived, or all that will; answers every byte that has arrived, fewer
    /// than `size` only when no more will come. Bytes once answered stay where they are until `finish`, even when
    /// an entry that outgrows its claim moves on to more room.
    std::span<const std::uint8_t> await(std::size_t size);
    /// Waits for the end of the inflation: the entry's bytes, checked against its CRC. Throws as DwfZipArchive::read
    /// does for a damaged stream or a CRC that the bytes do not match.
    DwfEntryBytes finish();

private:
    friend class DwfZipArchive;
    struct Inflation;

    explicit DwfArrivingEntry(std::unique_ptr<Inflation> inflation);

    std::unique_ptr<Inflation> m_inflation;
};
