#include "tests/support/LateWriteError.h"

#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

namespace {
int g_lateWriteError = 0;
} // namespace

LateWriteError::LateWriteError(int error)
{
    g_lateWriteError = error;
}

LateWriteError::~LateWriteError()
{
    g_lateWriteError = 0;
}

// Takes the place of the system's own in each test program that makes a LateWriteError.
extern "C" int fsync(int descriptor)
{
    if (g_lateWriteError != 0) {
        errno = g_lateWriteError;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, descriptor));
}
