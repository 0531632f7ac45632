#include "tests/support/FileEndingInHole.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

/// A descriptor that closes itself.
class OpenFile
{
public:
    explicit OpenFile(const std::filesystem::path& path) : m_descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (m_descriptor < 0)
            throw std::system_error(errno, std::generic_category(), path.string());
    }
    ~OpenFile() { close(m_descriptor); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

} // namespace

bool writeEndingInHole(const std::filesystem::path& path, std::string_view bytes, std::uint64_t holeBytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    const std::uint64_t size = bytes.size() + holeBytes;
    std::filesystem::resize_file(path, size);
    const OpenFile file(path);
    const off_t hole = lseek(file.descriptor(), static_cast<off_t>(bytes.size()), SEEK_HOLE);
    return hole >= 0 && static_cast<std::uint64_t>(hole) < size;
}

std::uint64_t pagesHeldOfTheLast(const std::filesystem::path& path, std::uint64_t bytes)
{
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t size = std::filesystem::file_size(path);
    const std::uint64_t start = (size - std::min(bytes, size)) / page * page;
    const std::uint64_t length = size - start;
    const OpenFile file(path);
    void* const view = mmap(nullptr, length, PROT_READ, MAP_SHARED, file.descriptor(), static_cast<off_t>(start));
    if (view == MAP_FAILED)
        throw std::system_error(errno, std::generic_category(), path.string());
    std::vector<unsigned char> held((length + page - 1) / page);
    const int answer = mincore(view, length, held.data());
    munmap(view, length);
    if (answer != 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    return static_cast<std::uint64_t>(std::ranges::count_if(held, [](unsigned char flags) { return flags & 1; }));
}
