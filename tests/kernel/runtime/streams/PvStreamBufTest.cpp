#include "kernel/runtime/streams/PvStreamBuf.h"

#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"
#include "kernel/runtime/streams/PvWrFileBuf.h"
#include "tests/support/ExpectError.h"
#include "tests/support/LateWriteError.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <csignal>
#include <numeric>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PvStreamBufTest : public testing::Test
{
protected:
    PvString pathOf(const char* name) const { return (m_folder.path() / name).u16string(); }

    PvSmartPtr<PvStreamBuf> newFile(const char* name, PvFileAccess access = PvFileAccess::ReadWrite)
    {
        return m_services.createFile(pathOf(name), access, PvFileCreation::CreateNew);
    }

    TemporaryFolder m_folder;
    PvRxSystemServices m_services;
};

} // namespace

TEST_F(PvStreamBufTest, WritableStreamsGiveBackWhatWasWritten)
{
    PvBinaryData bytes(3 * PvWrFileBuf::kBufferSize);
    std::iota(bytes.begin(), bytes.end(), 0);
    const PvSmartPtr<PvStreamBuf> streams[] = {pvCreate<PvMemoryStream>(7), pvCreate<PvMemoryStream>(), newFile("a")};
    for (const auto& stream : streams) {
        stream->putBytes(std::span(bytes).first(1024));
        stream->putByte(bytes[1024]);
        EXPECT_EQ(stream->length(), 1025u);
        stream->putBytes(std::span(bytes).subspan(1025));
        stream->rewind();
        EXPECT_PV_ERROR(stream->readBytes(UINT64_MAX), PvResult::UnexpectedEndOfFile);
        EXPECT_EQ(stream->readBytes(bytes.size()), bytes);

        stream->seek(1020);
        stream->write<std::uint32_t>(0x04030201);
        stream->truncate();
        EXPECT_EQ(stream->seek(-3, PvSeekFrom::End), 1021u);
        EXPECT_PV_ERROR(stream->read<std::uint32_t>(), PvResult::UnexpectedEndOfFile);
        stream->putByte(9);

        PvMemoryStream copy;
        stream->copyDataTo(copy, 1020, 1024);
        copy.rewind();
        EXPECT_EQ(copy.readBytes(copy.length()), (PvBinaryData{1, 9, 3, 4}));
    }
}

TEST_F(PvStreamBufTest, AMemoryStreamHandsOverItsBytesPageByPage)
{
    constexpr std::size_t kPageSize = 7;
    PvBinaryData bytes(3 * kPageSize + 2);
    std::iota(bytes.begin(), bytes.end(), 0);
    PvMemoryStream stream(kPageSize);
    EXPECT_TRUE(stream.pages().empty());
    stream.putBytes(bytes);
    PvBinaryData joined;
    std::vector<std::size_t> sizes;
    for (const std::span<const std::uint8_t> page : stream.pages()) {
        joined.insert(joined.end(), page.begin(), page.end());
        sizes.push_back(page.size());
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kPageSize, kPageSize, kPageSize, 2}));
}

TEST_F(PvStreamBufTest, ReadsAFileWithinItsBounds)
{
    m_folder.write("Digits.txt", "0123456789");
    const auto file = m_services.createFile(pathOf("DIGITS.TXT"));
    EXPECT_EQ(file->seek(-1, PvSeekFrom::End), 9u);
    EXPECT_PV_ERROR(file->read<std::uint16_t>(), PvResult::UnexpectedEndOfFile);
    EXPECT_EQ(file->getByte(), '9');
    EXPECT_PV_ERROR(file->seek(-11, PvSeekFrom::End), PvResult::FileInternalError);
    EXPECT_PV_ERROR(file->seek(INT64_MAX, PvSeekFrom::End), PvResult::UnexpectedEndOfFile);
    EXPECT_PV_ERROR(file->putByte(0), PvResult::FileWriteError);
    file->seek(20);
    EXPECT_THROW(file->read<double>(), PvError_FileException);

    PvMemoryStream copy;
    EXPECT_PV_ERROR(file->copyDataTo(copy, 5, 11), PvResult::UnexpectedEndOfFile);
    file->seek(8);
    file->copyDataTo(copy);
    copy.rewind();
    EXPECT_EQ(copy.readBytes(copy.length()), (PvBinaryData{'8', '9'}));

    m_folder.write("empty", "");
    EXPECT_PV_ERROR(m_services.createFile(pathOf("empty"))->getByte(), PvResult::UnexpectedEndOfFile);
}

TEST_F(PvStreamBufTest, OpensOnlyRegularFilesAndNeverWaits)
{
    ASSERT_EQ(mkfifo(pathOf("pipe").toUtf8().c_str(), S_IRWXU), 0);
    for (const PvString& path : {pathOf("pipe"), pathOf("."), pathOf("missing/file"), PvString(u"/dev/zero")}) {
        EXPECT_FALSE(m_services.accessFile(path));
        EXPECT_FALSE(m_services.getFileSize(path));
        EXPECT_PV_ERROR(m_services.createFile(path), PvResult::CantOpenFile);
        EXPECT_PV_ERROR(m_services.createFile(path, PvFileAccess::Read, PvFileCreation::OpenAlways),
                        PvResult::CantOpenFile);
        EXPECT_PV_ERROR(m_services.createFile(path, PvFileAccess::Write, PvFileCreation::CreateAlways),
                        PvResult::CantOpenFile);
    }
    EXPECT_PV_ERROR(m_services.createFile(u""), PvResult::NoFilename);
}

/// A file that cannot be opened says why, in the system's words, beneath the error: a path longer than the system
/// takes (PATH_MAX, 4,096 bytes) among them.
TEST_F(PvStreamBufTest, AFileThatCannotBeOpenedSaysWhy)
{
    ASSERT_EQ(mkfifo(pathOf("pipe").toUtf8().c_str(), S_IRWXU), 0);
    const PvString tooLong = pathOf("") + PvString(std::u16string(4830, u'a')) + u".dxf";
    struct Case {
        PvString path;
        PvFileAccess access;
        PvFileCreation creation;
        PvResult cause;
        std::error_code reason;
    };
    const Case cases[] = {
        {tooLong, PvFileAccess::Read, PvFileCreation::OpenExisting, PvResult::FileSystemError,
         std::make_error_code(std::errc::filename_too_long)},
        {tooLong, PvFileAccess::Write, PvFileCreation::CreateAlways, PvResult::FileSystemError,
         std::make_error_code(std::errc::filename_too_long)},
        {pathOf("missing/file.dxf"), PvFileAccess::Read, PvFileCreation::OpenExisting, PvResult::FileNotFound,
         std::make_error_code(std::errc::no_such_file_or_directory)},
        {pathOf("missing/file.png"), PvFileAccess::Write, PvFileCreation::CreateAlways, PvResult::FileNotFound,
         std::make_error_code(std::errc::no_such_file_or_directory)},
        {pathOf("."), PvFileAccess::Write, PvFileCreation::CreateAlways, PvResult::FileSystemError,
         std::make_error_code(std::errc::is_a_directory)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.path.toUtf8().substr(0, 80));
        try {
            m_services.createFile(test.path, test.access, test.creation);
            ADD_FAILURE() << "opened";
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::CantOpenFile);
            ASSERT_TRUE(error.previous());
            EXPECT_EQ(error.previous()->code(), test.cause);
            EXPECT_EQ(error.previous()->message(), PvString::fromUtf8(test.reason.message()));
            EXPECT_TRUE(error.description().contains(error.previous()->message())) << error.what();
        }
    }
    try {
        m_services.createFile(pathOf("pipe"));
        ADD_FAILURE() << "a pipe opened";
    } catch (const PvError& error) {
        ASSERT_TRUE(error.previous());
        EXPECT_EQ(error.previous()->message(), u"It is a pipe or device, not a file");
    }
}

TEST_F(PvStreamBufTest, GathersSmallWritesUntilItEnds)
{
    auto file = newFile("out");
    for (std::size_t i = 0; i < PvWrFileBuf::kBufferSize; ++i)
        file->putByte(1);
    EXPECT_EQ(m_services.getFileSize(pathOf("out")), 0);
    file->putByte(1);
    EXPECT_EQ(m_services.getFileSize(pathOf("out")), PvWrFileBuf::kBufferSize);
    file.reset();
    EXPECT_EQ(m_services.getFileSize(pathOf("out")), PvWrFileBuf::kBufferSize + 1);
    EXPECT_PV_ERROR(newFile("out"), PvResult::CantOpenFile);

    newFile("scratch", PvFileAccess::DeleteOnClose)->putByte(1);
    EXPECT_FALSE(m_services.accessFile(pathOf("scratch"), PvFileAccess::None));
}

/// A write that did not fit is reported where the bytes are handed to the system, by a flush or by the close that
/// ends the writing.
TEST_F(PvStreamBufTest, ReportsAWriteThatDidNotFit)
{
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "close" : "flush");
        const auto file = m_services.createFile(pathOf("out"), PvFileAccess::Write, PvFileCreation::CreateAlways);
        file->write(1.0);

        rlimit usual{};
        getrlimit(RLIMIT_FSIZE, &usual);
        const rlimit tight{sizeof(double) / 2, usual.rlim_max};
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &tight);
        const PvResult result = thrownResult([&] { closes ? file->close() : file->flush(); });
        setrlimit(RLIMIT_FSIZE, &usual);
        std::signal(SIGXFSZ, handler);
        EXPECT_EQ(result, PvResult::FileWriteError);
    }
}

/// A file system that tells of a lost write only as the file is put on its disk (a network share, a quota) fails the
/// close; a file closed well holds every byte and takes no more.
TEST_F(PvStreamBufTest, TheCloseThatEndsAWritingReportsWhatTheDiskLost)
{
    const auto lost = newFile("lost", PvFileAccess::Write);
    lost->write(1.0);
    const PvResult result = thrownResult([&] {
        const LateWriteError quota(EDQUOT);
        lost->close();
    });
    EXPECT_EQ(result, PvResult::FileCloseError);

    const auto kept = newFile("kept", PvFileAccess::Write);
    kept->write(2.0);
    kept->close();
    kept->close();
    EXPECT_EQ(m_services.getFileSize(pathOf("kept")), sizeof(double));
    EXPECT_PV_ERROR(kept->putByte(1), PvResult::FileWriteError);
}

/// A reading of a file that another program cuts short meanwhile fails as one of a file cut short, whether it ends
/// well on the zeros that it read or fails on them; one of a file left alone answers what it read.
TEST_F(PvStreamBufTest, AReadingOfAFileCutShortMeanwhileFailsAsSuch)
{
    const std::string text(std::size_t{1} << 16, 'x');
    const std::filesystem::path path = m_folder.write("side", text);
    const auto read = [&](bool cutsShort, bool failsOnZeros) {
        const PvSmartPtr<PvStreamBuf> file = m_services.createFile(path.u16string());
        return pvReadUnchanged(*file, [&] {
            if (cutsShort)
                std::filesystem::resize_file(path, text.size() / 2);
            const PvBinaryData bytes = file->readBytes(file->length());
            if (failsOnZeros && std::ranges::count(bytes, std::uint8_t{0}) > 0)
                throw PvError(PvResult::InvalidInput, u"a damaged file");
            return bytes.size();
        });
    };
    EXPECT_EQ(read(false, true), text.size());
    for (const bool failsOnZeros : {false, true}) {
        SCOPED_TRACE(failsOnZeros ? "fails on the zeros" : "ends well");
        m_folder.write("side", text);
        EXPECT_PV_ERROR(read(true, failsOnZeros), PvResult::UnexpectedEndOfFile);
    }
}

/// A file small enough for the heap and one of large pages, whose last page is not full.
TEST_F(PvStreamBufTest, ACopyOfAFileKeepsItsBytesWhateverIsDoneToTheFileAfterwards)
{
    for (const std::size_t size : {std::size_t{1000}, (std::size_t{3} << 20) + 17}) {
        SCOPED_TRACE(size);
        std::string text(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i * 7 % 26);
        const std::filesystem::path path = m_folder.write("copied", text);
        const PvSmartPtr<PvStreamBuf> copy = pvOpenFileCopy(path.u16string());
        m_folder.write("copied", std::string(size / 2, '#'));

        copy->checkUnchangedSinceOpened();
        ASSERT_EQ(copy->length(), size);
        const PvBinaryData bytes = copy->readBytes(size);
        EXPECT_TRUE(std::ranges::equal(bytes, text, {}, {}, [](char c) { return static_cast<std::uint8_t>(c); }));
        EXPECT_PV_ERROR(copy->getByte(), PvResult::UnexpectedEndOfFile);
    }
}
