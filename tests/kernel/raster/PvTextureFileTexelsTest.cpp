#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "kernel/raster/PvRasterProcessingServicesImpl.h"
#include "tests/kernel/gi/TestDrawables.h"

#include <gtest/gtest.h>

namespace {

/// Hands out one image for any file name, as a host that finds a drawing's files would.
struct OneImageLoader : PvGiRasterImageLoaderPE {
    PvSmartPtr<PvGiRasterImage> image;
    PvSmartPtr<PvGiRasterImage> loadRasterImage(const PvString&, PvRxObject*, int) override { return image; }
};

/// A texture entry that loads its file from `loader`, with the conversion module started.
struct TextureFile : testing::Test {
    TextureFile()
    {
        converter->initApp();
        context.rxClass()->addExtension(PvGiRasterImageLoaderPE::classDescriptor(), loader);
    }
    ~TextureFile() override
    {
        context.rxClass()->removeExtension(PvGiRasterImageLoaderPE::classDescriptor());
        converter->uninitApp();
    }

    std::vector<std::uint32_t> texelsOf(PvSmartPtr<PvGiRasterImage> image)
    {
        loader->image = std::move(image);
        PvGiMaterialTextureEntry entry;
        EXPECT_TRUE(
            entry.loadFileTexture({}, *PvGiDefaultMaterialTextureData::classDescriptor(), &context, u"oak.png"));
        PvArray<std::uint32_t> texels;
        std::uint32_t width = 0, height = 0;
        entry.textureData()->textureData(texels, width, height);
        EXPECT_EQ(width, loader->image->widthInPixels());
        EXPECT_EQ(height, loader->image->heightInPixels());
        return {texels.begin(), texels.end()};
    }

    PvSmartPtr<PvRasterProcessingServicesImpl> converter = pvCreate<PvRasterProcessingServicesImpl>();
    PvSmartPtr<OneImageLoader> loader = pvCreate<OneImageLoader>();
    TestContext context;
};

// Texels hold blue in bits 0-7, green in 8-15, red in 16-23 and alpha in 24-31.
TEST_F(TextureFile, TexelsAreTheImagesPixelsWithTheirAlphaInTheTopByte)
{
    auto colours = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 2, .height = 1});
    const std::uint8_t bgr[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    std::copy(std::begin(bgr), std::end(bgr), colours->scanLine(0).begin());
    EXPECT_EQ(texelsOf(colours), (std::vector<std::uint32_t>{0xFF302010, 0xFF605040}));

    // A palette whose second colour is clear, as that of a picture with a transparent colour is.
    const PvBinaryData palette = {10, 20, 30, 255, 40, 50, 60, 0};
    auto indexed = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{
        .width = 3, .height = 2, .bitsPerPixel = 8, .layout = PvGiPixelLayout::bgra(), .palette = palette});
    indexed->scanLine(0)[1] = 1;
    indexed->scanLine(1)[2] = 1;
    EXPECT_EQ(texelsOf(indexed), (std::vector<std::uint32_t>{0xFF1E140A, 0x003C3228, 0xFF1E140A, //
                                                             0xFF1E140A, 0xFF1E140A, 0x003C3228}));
}

TEST_F(TextureFile, AWatcherOfTheEntrysClassHearsOfEachLoadAndHowItEnded)
{
    struct Watcher : PvGiMaterialTextureLoadPE {
        std::vector<std::string> heard;
        void onLoadStarting(const PvString& name, PvRxObject*) override { heard.push_back("start " + name.toUtf8()); }
        void onLoadSucceeded(const PvString& name, PvRxObject*) override { heard.push_back("read " + name.toUtf8()); }
        void onLoadFailed(const PvString& name, PvRxObject*) override { heard.push_back("failed " + name.toUtf8()); }
    };
    const auto watcher = pvCreate<Watcher>();
    PvGiMaterialTextureEntry::classDescriptor()->addExtension(PvGiMaterialTextureLoadPE::classDescriptor(), watcher);
    const PvRxClass& data = *PvGiDefaultMaterialTextureData::classDescriptor();
    PvGiMaterialTextureEntry entry;
    loader->image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 1, .height = 1});
    EXPECT_TRUE(entry.loadFileTexture({}, data, &context, u"oak.png"));
    loader->image.reset();
    EXPECT_FALSE(entry.loadFileTexture({}, data, &context, u"ash.png"));
    EXPECT_TRUE(entry.textureData()) << "a failed load keeps the empty texture data that it made";
    EXPECT_FALSE(entry.isValid());
    PvGiMaterialTextureEntry::classDescriptor()->removeExtension(PvGiMaterialTextureLoadPE::classDescriptor());
    EXPECT_EQ(watcher->heard,
              (std::vector<std::string>{"start oak.png", "read oak.png", "start ash.png", "failed ash.png"}));
}

} // namespace
