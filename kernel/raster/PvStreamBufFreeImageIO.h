/// FreeImage's handle procedures over one of our streams, so that FreeImage reads and writes through the kernel's
/// files: its own wide-path calls find nothing on this system.
#pragma once

#include "kernel/runtime/streams/PvStreamBuf.h"

#include <FreeImage.h>

class PvStreamBufFreeImageIO
{
public:
    /// The stream must outlive this object. A writable one grows with zeros when FreeImage seeks beyond its end.
    PvStreamBufFreeImageIO(PvStreamBuf& stream, bool writable) : m_stream(stream), m_writable(writable) {}
    PvStreamBufFreeImageIO(const PvStreamBufFreeImageIO&) = delete;
    PvStreamBufFreeImageIO& operator=(const PvStreamBufFreeImageIO&) = delete;

    FreeImageIO* procedures() { return &s_procedures; }
    fi_handle handle() { return this; }

private:
    static unsigned DLL_CALLCONV read(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static unsigned DLL_CALLCONV write(void* buffer, unsigned size, unsigned count, fi_handle handle);
    static int DLL_CALLCONV seek(fi_handle handle, long offset, int origin);
    static long DLL_CALLCONV tell(fi_handle handle);

    static FreeImageIO s_procedures;

    PvStreamBuf& m_stream;
    bool m_writable;
};
