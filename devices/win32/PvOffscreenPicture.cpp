#include "devices/win32/PvOffscreenPicture.h"

std::optional<PvGsDCRect> pvUpdateIntoPicture(PvGsDevice& device, GsDIBSection& picture, std::int32_t depth,
                                              const std::function<std::optional<PvGsDCRect>()>& update)
{
    const std::uint32_t formerWidth = picture.widthInPixels();
    const std::uint32_t formerHeight = picture.heightInPixels();
    const std::uint32_t formerDepth = picture.bitsPerPixel();
    picture.create(device.width(), device.height(), depth);
    // A new section holds no picture yet, whatever the views think.
    if (picture.widthInPixels() != formerWidth || picture.heightInPixels() != formerHeight ||
        picture.bitsPerPixel() != formerDepth)
        device.invalidate();
    try {
        return update();
    } catch (...) {
        picture.destroyBitmap();
        throw;
    }
}
