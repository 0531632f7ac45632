#include "platform/PvPlatformFile.h"
#include "platform/PvPlatformMemory.h"
#include "platform/PvPlatformReplaceFile.h"

#include "tests/support/FileEndingInHole.h"
#include "tests/support/LateWriteError.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t entriesIn(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

} // namespace

TEST(PvPlatformFile, OnlyRegularFilesOpenAndTheyTransferWholeOrNotAtAll)
{
    const TemporaryFolder folder;
    const std::string text = folder.write("text", "0123456789").string();
    const std::string pipe = (folder.path() / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), S_IRWXU), 0);

    // What errno says of each once it is refused.
    const std::pair<std::string, int> others[] = {{pipe, kPvNotRegularFile},
                                                  {folder.path().string(), EISDIR},
                                                  {"/dev/null", kPvNotRegularFile},
                                                  {text + '\0' + "x", EINVAL}};
    for (const auto& [other, reason] : others) {
        EXPECT_FALSE(pvRegularFileStatus(other)) << other;
        EXPECT_FALSE(pvCanAccessFile(other, PvFileAccess::None)) << other;
        errno = 0;
        EXPECT_FALSE(PvPlatformFile::open(other, PvFileAccess::ReadWrite, PvFileCreation::OpenAlways)) << other;
        EXPECT_EQ(errno, reason) << other;
    }
    ASSERT_TRUE(pvRegularFileStatus(text));
    EXPECT_EQ(pvRegularFileStatus(text)->size, 10);

    auto file = PvPlatformFile::open(text, PvFileAccess::ReadWrite, PvFileCreation::OpenExisting);
    ASSERT_TRUE(file);
    std::uint8_t four[4];
    EXPECT_TRUE(file->readAt(6, four));
    EXPECT_FALSE(file->readAt(7, four));
    EXPECT_TRUE(file->writeAt(12, bytesOf("ab")));
    EXPECT_EQ(file->size(), 14u);
    EXPECT_TRUE(file->resize(3));
    const std::optional<PvFileContents> contents = file->contents();
    ASSERT_TRUE(contents);
    EXPECT_EQ(std::string(contents->bytes.begin(), contents->bytes.end()), "012");
    EXPECT_FALSE(PvPlatformFile::open(text, PvFileAccess::Write, PvFileCreation::CreateNew));
}

TEST(PvPlatformFile, AFileToDeleteOnCloseLeavesNothingAndAnEmptyOneHasNoBytes)
{
    const TemporaryFolder folder;
    {
        auto scratch = PvPlatformFile::open((folder.path() / "scratch").string(), PvFileAccess::DeleteOnClose,
                                            PvFileCreation::CreateNew);
        ASSERT_TRUE(scratch);
        EXPECT_TRUE(scratch->writeAt(0, bytesOf("kept while open")));
        EXPECT_EQ(scratch->size(), 15u);
    }
    EXPECT_EQ(entriesIn(folder.path()), 0u);

    auto empty =
        PvPlatformFile::open(folder.write("empty", "").string(), PvFileAccess::Read, PvFileCreation::OpenExisting);
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->contents());
    EXPECT_TRUE(empty->contents()->bytes.empty());
}

/// A mapped file that another program cuts short reads as zeros past its new end, from any thread, and says so; one
/// that it writes to says that.
TEST(PvPlatformFile, AMappedFileCutShortReadsAsZerosPastItsEndAndSaysSo)
{
    const TemporaryFolder folder;
    const std::string text(std::size_t{1} << 20, 'x');
    const fs::path path = folder.write("mapped", text);
    auto file = PvPlatformFile::open(path.string(), PvFileAccess::Read, PvFileCreation::OpenExisting);
    ASSERT_TRUE(file);
    const std::optional<PvFileContents> contents = file->contents();
    ASSERT_TRUE(contents && contents->mapping);
    EXPECT_EQ(contents->changeSinceRead(), PvFileChange::None);

    const std::size_t kept = text.size() / 3;
    fs::resize_file(path, kept);
    std::size_t zeros = 0;
    std::thread reader([&] { zeros = std::ranges::count(contents->bytes, std::uint8_t{0}); });
    reader.join();
    EXPECT_EQ(zeros, text.size() - kept);
    EXPECT_EQ(contents->changeSinceRead(), PvFileChange::CutShort);

    const fs::path other = folder.write("written", text);
    auto written = PvPlatformFile::open(other.string(), PvFileAccess::ReadWrite, PvFileCreation::OpenExisting);
    ASSERT_TRUE(written);
    const std::optional<PvFileContents> before = written->contents();
    ASSERT_TRUE(before);
    EXPECT_TRUE(written->writeAt(text.size(), bytesOf("grown")));
    EXPECT_EQ(before->changeSinceRead(), PvFileChange::Written);
}

/// A page lost to a file that kept its size and time is one that the disk failed to give: it is told apart from a
/// file cut short, and from one cut short and then written again.
TEST(PvPlatformFile, AMappedPageLostToAFileThatKeptItsSizeAndTimeIsOneTheDiskFailedToRead)
{
    const std::string text(std::size_t{1} << 20, 'x');
    const std::size_t kept = text.size() / 3;
    struct Case {
        const char* afterwards;
        bool regrows;
        bool keepsItsTime;
        PvFileChange expected;
    };
    const Case kCases[] = {
        {"stays short", false, true, PvFileChange::CutShort},
        {"has its size and time again, as a page the disk failed to read", true, true, PvFileChange::Unreadable},
        {"is written again to its size", true, false, PvFileChange::Written},
    };
    const TemporaryFolder folder;
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.afterwards);
        const fs::path path = folder.write("mapped", text);
        const fs::file_time_type time = fs::last_write_time(path) - std::chrono::seconds(10);
        fs::last_write_time(path, time);
        auto file = PvPlatformFile::open(path.string(), PvFileAccess::Read, PvFileCreation::OpenExisting);
        ASSERT_TRUE(file);
        const std::optional<PvFileContents> contents = file->contents();
        ASSERT_TRUE(contents && contents->mapping);

        fs::resize_file(path, kept);
        EXPECT_EQ(std::ranges::count(contents->bytes, std::uint8_t{0}), text.size() - kept);
        if (test.regrows)
            fs::resize_file(path, text.size());
        if (test.keepsItsTime)
            fs::last_write_time(path, time);
        EXPECT_EQ(contents->changeSinceRead(), test.expected);
    }
}

/// The bytes in the hole in which a file ends are not among its stored ones, which a search for what the file holds
/// reads: a part of a mapping counts from its own start, and bytes that lie in no mapping are stored, zeros or not.
TEST(PvPlatformFile, TheStoredBytesOfAFileEndWhereTheHoleInWhichItEndsBegins)
{
    const TemporaryFolder folder;
    constexpr std::uint64_t kHole = std::uint64_t{1} << 30;
    // A hole begins at a block of the file system, which holds 64 KiB at most.
    constexpr std::uint64_t kLargestBlock = std::uint64_t{64} << 10;
    const std::string text(10'000, 'x');
    const fs::path holed = folder.path() / "holed";
    if (!writeEndingInHole(holed, text, kHole))
        GTEST_SKIP() << "The file system keeps no holes";
    const fs::path hole = folder.path() / "hole";
    ASSERT_TRUE(writeEndingInHole(hole, "", kHole));
    const struct {
        const char* name;
        fs::path path;
        std::uint64_t least;
        std::uint64_t most;
    } kCases[] = {
        {"ending in a hole", holed, text.size(), text.size() + kLargestBlock},
        {"only a hole", hole, 0, 0},
        {"without a hole", folder.write("dense", text + std::string(kLargestBlock, '\0')), text.size() + kLargestBlock,
         text.size() + kLargestBlock},
    };
    for (const auto& [name, path, least, most] : kCases) {
        SCOPED_TRACE(name);
        auto file = PvPlatformFile::open(path.string(), PvFileAccess::Read, PvFileCreation::OpenExisting);
        ASSERT_TRUE(file);
        const std::optional<PvFileContents> contents = file->contents();
        ASSERT_TRUE(contents && contents->mapping);
        const std::size_t stored = pvStoredByteCount(contents->bytes);
        EXPECT_GE(stored, least);
        EXPECT_LE(stored, most);
        EXPECT_EQ(contents->mapping->storedLength(), stored);
        if (stored > 0) {
            EXPECT_EQ(pvStoredByteCount(contents->bytes.subspan(1)), stored - 1);
        }
        EXPECT_EQ(pvStoredByteCount(contents->bytes.subspan(stored)), 0u);
    }
    const std::vector<std::uint8_t> zeros(kLargestBlock);
    EXPECT_EQ(pvStoredByteCount(zeros), zeros.size());
}

/// Once every place to watch a mapping is taken, a file is copied into memory; one larger than half the memory that the
/// system can still give is refused at once, without asking for that memory, which would end the process once written.
TEST(PvPlatformFile, AFileThatCannotBeMappedIsCopiedWhereTheMemoryAllows)
{
    // Each mapping keeps a descriptor of its own.
    constexpr rlim_t kDescriptorsNeeded = 4096;
    rlimit descriptors = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    if (descriptors.rlim_cur < kDescriptorsNeeded && descriptors.rlim_max >= kDescriptorsNeeded) {
        descriptors.rlim_cur = kDescriptorsNeeded;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &descriptors), 0);
    }
    if (descriptors.rlim_cur < kDescriptorsNeeded)
        GTEST_SKIP() << "The process may not open enough files";
    const TemporaryFolder folder;
    const std::string text = "0123456789";
    const fs::path path = folder.write("small", text);
    const auto contentsOf = [](const fs::path& file) {
        auto opened = PvPlatformFile::open(file.string(), PvFileAccess::Read, PvFileCreation::OpenExisting);
        return opened ? opened->contents() : std::nullopt;
    };
    std::vector<PvFileContents> held;
    std::optional<PvFileContents> copy;
    while (held.size() < kDescriptorsNeeded / 2 && (copy = contentsOf(path)) && copy->mapping)
        held.push_back(*std::exchange(copy, std::nullopt));
    ASSERT_TRUE(copy) << held.size() << " files mapped";
    EXPECT_FALSE(copy->mapping);
    EXPECT_EQ(std::string(copy->bytes.begin(), copy->bytes.end()), text);
    EXPECT_EQ(copy->changeSinceRead(), PvFileChange::None);

    const std::optional<std::uint64_t> available = pvAvailableMemory();
    if (!available)
        GTEST_SKIP() << "The system tells no available memory";
    const fs::path huge = folder.path() / "huge";
    std::ofstream(huge, std::ios::binary).close();
    fs::resize_file(huge, *available / 2 + (std::uint64_t{1} << 30));
    errno = 0;
    EXPECT_FALSE(contentsOf(huge));
    EXPECT_EQ(errno, ENOMEM);
}

/// The sanitizers handle bus errors before this process does: theirs report the signal and exit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

bool endedAsABusErrorEnds(int status)
{
    if (kSanitized)
        return !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
}

/// A bus error that comes from no watched mapping ends the process as it would have: one raised, and a read past
/// the end of a file that was mapped elsewhere and cut short.
TEST(PvPlatformFileDeathTest, ABusErrorFromElsewhereStillEndsTheProcess)
{
    const TemporaryFolder folder;
    auto file =
        PvPlatformFile::open(folder.write("mapped", "x").string(), PvFileAccess::Read, PvFileCreation::OpenExisting);
    ASSERT_TRUE(file && file->contents());
    const char* const kReport = kSanitized ? "BUS" : "";
    EXPECT_EXIT(raise(SIGBUS), endedAsABusErrorEnds, kReport);

    const fs::path other = folder.write("other", std::string(std::size_t{1} << 16, 'x'));
    const int descriptor = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_NE(descriptor, -1);
    void* const view = mmap(nullptr, std::size_t{1} << 16, PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);
    ASSERT_NE(view, MAP_FAILED);
    fs::resize_file(other, 0);
    EXPECT_EXIT(static_cast<void>(*static_cast<const volatile char*>(view)), endedAsABusErrorEnds, kReport);
    munmap(view, std::size_t{1} << 16);
}

/// A bus error that another process sends where the signal was ignored stays ignored, as it would have been; a fault
/// cannot be, and ends the process.
TEST(PvPlatformFileDeathTest, ABusErrorSentWhereTheSignalIsIgnoredIsIgnored)
{
    // A process of its own, in which the signal is ignored before the first mapping.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto ignoreAndMap = [] {
        std::signal(SIGBUS, SIG_IGN);
        const TemporaryFolder folder;
        auto file = PvPlatformFile::open(folder.write("mapped", "x").string(), PvFileAccess::Read,
                                         PvFileCreation::OpenExisting);
        return file && file->contents();
    };
    EXPECT_EXIT(
        {
            if (!ignoreAndMap())
                std::exit(1);
            raise(SIGBUS);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PvPlatformReplaceFile, AFileAppearsWholeOrAnEarlierOneStays)
{
    const TemporaryFolder folder;
    const fs::path picture = folder.write("picture.png", "old");
    EXPECT_FALSE(pvReplaceFile(picture, bytesOf("new")));
    EXPECT_EQ(fileContents(picture), "new");
    const std::span<const std::uint8_t> pieces[] = {bytesOf("in "), bytesOf(""), bytesOf("three pieces")};
    EXPECT_FALSE(pvReplaceFile(picture, pieces));
    EXPECT_EQ(fileContents(picture), "in three pieces");

    fs::create_directory(folder.path() / "taken");
    EXPECT_TRUE(pvReplaceFile(folder.path() / "taken", bytesOf("lost")));
    EXPECT_TRUE(fs::is_directory(folder.path() / "taken"));
    EXPECT_TRUE(pvReplaceFile(folder.path() / "missing" / "picture.png", bytesOf("lost")));
    EXPECT_EQ(entriesIn(folder.path()), 2u) << "no draft is left behind";
}

TEST(PvPlatformReplaceFile, AWriteThatFailsOnlyAtTheCloseIsAFailure)
{
    const TemporaryFolder folder;
    const fs::path picture = folder.write("picture.png", "old");
    for (const int lateError : {EIO, ENOSPC, EDQUOT}) {
        const std::error_code error = [&] {
            const LateWriteError late(lateError);
            return pvReplaceFile(picture, bytesOf("short"));
        }();
        EXPECT_EQ(error, std::error_code(lateError, std::generic_category()));
        EXPECT_EQ(fileContents(picture), "old");
        EXPECT_EQ(entriesIn(folder.path()), 1u) << "no draft is left behind";
    }
}

/// The folder's entry is put on the disk after the rename: a disk that loses it fails the write, with the new file in
/// place, and a file system that keeps no such record of a folder (EINVAL) takes the file as any other.
TEST(PvPlatformReplaceFile, TheFolderIsPutOnTheDiskAfterTheRenameWhereItsFileSystemKeepsIt)
{
    struct Case {
        int folderError;
        bool fails;
    };
    constexpr Case kCases[] = {{EIO, true}, {ENOSPC, true}, {EDQUOT, true}, {EINVAL, false}};
    const TemporaryFolder folder;
    const fs::path picture = folder.write("picture.png", "old");
    for (const Case& lost : kCases) {
        const std::error_code error = [&] {
            const LateWriteError late(lost.folderError, LateWriteError::Of::Folders);
            return pvReplaceFile(picture, bytesOf("new"));
        }();
        EXPECT_EQ(error, lost.fails ? std::error_code(lost.folderError, std::generic_category()) : std::error_code())
            << lost.folderError;
        EXPECT_EQ(fileContents(picture), "new");
        EXPECT_EQ(entriesIn(folder.path()), 1u) << "no draft is left behind";
    }
}
