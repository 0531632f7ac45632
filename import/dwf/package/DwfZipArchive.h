/// The entries of a zip archive that lies in memory: a DWF 6 package after its 12-byte heading, whose offsets count
/// from the start of the file, or a DWFx package.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
    /// In the order of the archive's directory.
    const std::vector<std::string>& names() const { return m_names; }

    /// The entry's bytes, inflated and checked against its CRC. A password that the entry does not need is ignored.
    DwfEntryBytes read(std::string_view name, std::string_view password = {}) const;

private:
    struct Entry {
        std::uint64_t directoryOffset = 0;
        std::uint64_t fileNumber = 0;
    };
    struct Reader;

    std::unique_ptr<Reader> m_reader;
    std::map<std::string, Entry, std::less<>> m_entries;
    std::vector<std::string> m_names;
};
