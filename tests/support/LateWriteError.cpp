#include "tests/support/LateWriteError.h"

#include <cerrno>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
int g_lateWriteError = 0;
LateWriteError::Of g_lateWriteOf = LateWriteError::Of::Files;

bool isFolder(int descriptor)
{
    struct stat status {};
    return fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

LateWriteError::LateWriteError(int error, Of what)
{
    g_lateWriteError = error;
    g_lateWriteOf = what;
}

LateWriteError::~LateWriteError()
{
    g_lateWriteError = 0;
}

// Takes the place of the system's own in each test program that makes a LateWriteError.
extern "C" int fsync(int descriptor)
{
    if (g_lateWriteError != 0 && isFolder(descriptor) == (g_lateWriteOf == LateWriteError::Of::Folders)) {
        errno = g_lateWriteError;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, descriptor));
}
