#include "tests/app/convert/EncodedBitmap.h"

#include <gtest/gtest.h>

std::string encodedBitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    EXPECT_TRUE(FreeImage_SaveToMemory(format, bitmap, memory, flags));
    BYTE* bytes = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &bytes, &size);
    std::string file(reinterpret_cast<const char*>(bytes), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return file;
}
