#include "kernel/gi/materials/PvGiMaterialTextureEntry.h"

#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/materials/PvGiMaterialTextureManager.h"
#include "kernel/gi/materials/PvGiProceduralGenerator.h"
#include "kernel/gi/raster/PvGiRasterImageLoader.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvGiMaterialTextureLoadPE, .isAbstract = true);
PV_DEFINE_CLASS(PvGiMaterialTextureEntry);

namespace {

/// What the raster image loader is told it looks for.
constexpr int kTextureFileSearch = 10;
constexpr std::uint32_t kOpaque = 0xFFFFFFFF;
constexpr std::uint32_t kTexelBits = 32;

/// The image's pixels as texels, scan line after scan line, converted by the module "RasterProcessor" into the texels'
/// layout: a palette's transparent colour and an alpha channel come through, and every other layout is widened.
PvArray<std::uint32_t> texelsOf(const PvGiRasterImage& image)
{
    const std::uint32_t width = image.widthInPixels();
    const std::uint32_t height = image.heightInPixels();
    PvGiRasterImageDesc layout(width, height, kTexelBits, {});
    layout.setPixelLayout(PvGiPixelLayout::bgra());
    // Brightness and contrast at their neutral 50 change no colour; the adjustment asks for true colour.
    const PvSmartPtr<PvGiRasterImage> converted = image.convertedCopy({.adjust = true}, layout);

    const std::size_t lineBytes = converted->scanLineBytes();
    PvBinaryData lines(lineBytes * height);
    converted->copyScanLines(lines, 0, height);
    PvArray<std::uint32_t> texels;
    texels.reserve(std::size_t{width} * height);
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* pixel = lines.data() + lineBytes * row;
        for (std::uint32_t column = 0; column < width; ++column, pixel += kTexelBits / 8)
            texels.push_back(pixel[0] | pixel[1] << 8 | pixel[2] << 16 | std::uint32_t{pixel[3]} << 24);
    }
    return texels;
}

/// The word of a procedural texture's colour, or `otherwise` for a colour that is not a colour of its own.
std::uint32_t rgbOf(const PvGiMaterialColor& color, std::uint32_t otherwise)
{
    const PvCmEntityColor& entity = color.color;
    if (entity.isByColor())
        return std::uint32_t{entity.red()} << 16 | std::uint32_t{entity.green()} << 8 | entity.blue();
    if (entity.isIndexed())
        return PvCmEntityColor::aciToRgb(entity.colorIndex());
    return otherwise;
}

/// The 64 texels of a stipple pattern in the order in which rising opacity sets them: the four interleaved 4 by 4
/// lattices one after the other, each in the order of a 4 by 4 ordered dither, so that every level is spread evenly.
constexpr std::array<std::uint8_t, 64> stippleOrder()
{
    constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Rows and columns of the first texel of each lattice.
    constexpr int kLattices[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
    std::array<std::uint8_t, 64> order{};
    for (int lattice = 0; lattice < 4; ++lattice) {
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                const int texelRow = 2 * row + kLattices[lattice][0];
                const int texelColumn = 2 * column + kLattices[lattice][1];
                order[static_cast<std::size_t>(16 * lattice + kDither[row][column])] =
                    static_cast<std::uint8_t>(8 * texelRow + texelColumn);
            }
        }
    }
    return order;
}

/// How many of the 64 texels a level sets: none for levels 0 and 1, all for the last, and about 0.64 more each level.
int stippleTexelCount(int level)
{
    if (level >= PvGiMaterialTextureEntry::kStippleLevels - 1)
        return 64;
    return std::clamp(static_cast<int>(std::floor(level * 0.64 + 0.3)), 0, 64);
}

} // namespace

int PvGiMaterialTextureEntry::stippleLevel(double opacity)
{
    const double level = 3 - std::trunc(opacity * -100.0);
    if (!(level > 0))
        return 0;
    return static_cast<int>(std::min(level, static_cast<double>(kStippleLevels - 1)));
}

std::array<std::uint8_t, 8> PvGiMaterialTextureEntry::stippleRow(int level)
{
    static constexpr std::array<std::uint8_t, 64> kOrder = stippleOrder();
    std::array<std::uint8_t, 8> row{};
    const int count = stippleTexelCount(std::clamp(level, 0, kStippleLevels - 1));
    for (int i = 0; i < count; ++i) {
        const int texel = kOrder[static_cast<std::size_t>(i)];
        row[static_cast<std::size_t>(texel / 8)] |= static_cast<std::uint8_t>(1u << (texel % 8));
    }
    return row;
}

bool PvGiMaterialTextureEntry::takeShared(PvSmartPtr<PvGiMaterialTextureData> shared)
{
    if (!shared)
        return false;
    m_data = std::move(shared);
    return true;
}

PvGiMaterialTextureData* PvGiMaterialTextureEntry::createTextureData(const PvRxClass& dataClass)
{
    PvSmartPtr<PvRxObject> made = dataClass.create();
    if (made && !made->isKindOf<PvGiMaterialTextureData>())
        throw PvError(PvResult::NotThatKindOfClass);
    m_data = PvSmartPtr<PvGiMaterialTextureData>(static_cast<PvGiMaterialTextureData*>(made.get()));
    return m_data.get();
}

bool PvGiMaterialTextureEntry::loadOpacityStipple(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                                  double opacity)
{
    PvGiMaterialTextureData* data = createTextureData(dataClass);
    if (!data)
        return false;
    const std::array<std::uint8_t, 8> row = stippleRow(stippleLevel(opacity));
    std::array<std::uint32_t, 64> texels{};
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = (row[i / 8] >> (i % 8) & 1) ? kOpaque : 0;
    data->setTextureData(device, {texels, 8, 8});
    return isValid();
}

bool PvGiMaterialTextureEntry::loadMaterialMap(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                               PvGiContext* context, const PvGiMaterialMap& map,
                                               PvGiMaterialTextureManager* manager)
{
    if (!map.hasTextureSource())
        return false;
    if (map.texture)
        return loadTexture(device, dataClass, context, *map.texture, manager);
    if (map.source == PvGiMaterialMap::Source::File && !map.fileName.isEmpty())
        return loadFileTexture(device, dataClass, context, map.fileName, manager);
    return false;
}

bool PvGiMaterialTextureEntry::loadTexture(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                           PvGiContext* context, const PvGiMaterialTexture& texture,
                                           PvGiMaterialTextureManager* manager)
{
    if (const auto* procedural = pvCast<const PvGiProceduralTexture>(&texture))
        return generateProcedural(device, dataClass, context, *procedural, manager);
    if (const auto* file = pvCast<const PvGiImageFileTexture>(&texture))
        return loadFileTexture(device, dataClass, context, file->sourceFileName(), manager);
    return false;
}

bool PvGiMaterialTextureEntry::loadFileTexture(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                               PvGiContext* context, const PvString& fileName,
                                               PvGiMaterialTextureManager* manager)
{
    if (manager && takeShared(manager->loadByFileName(device, dataClass, context, *this, fileName)))
        return true;
    PvGiMaterialTextureData* data = createTextureData(dataClass);
    if (!data)
        return false;

    auto* watcher = pvCast<PvGiMaterialTextureLoadPE>(queryInterface(PvGiMaterialTextureLoadPE::classDescriptor()));
    PvRxObject* database = context ? context->database() : nullptr;
    if (watcher)
        watcher->onLoadStarting(fileName, database);
    const PvSmartPtr<PvGiRasterImage> image =
        context ? PvGiRasterImageLoader().loadRasterImage(fileName, *context, kTextureFileSearch) : nullptr;
    if (!image) {
        if (watcher)
            watcher->onLoadFailed(fileName, database);
        return false;
    }
    if (watcher)
        watcher->onLoadSucceeded(fileName, database);

    PvArray<std::uint32_t> texels = texelsOf(*image);
    data->setTextureData(device, {texels, image->widthInPixels(), image->heightInPixels()});
    if (manager && isValid())
        manager->addByFileName(fileName, m_data);
    return isValid();
}

bool PvGiMaterialTextureEntry::generateProcedural(const PvGiTextureDeviceRecord& device, const PvRxClass& dataClass,
                                                  PvGiContext* context, const PvGiProceduralTexture& texture,
                                                  PvGiMaterialTextureManager* manager)
{
    if (manager && takeShared(manager->loadByTexture(device, dataClass, context, *this, texture)))
        return true;
    PvGiMaterialTextureData* data = createTextureData(dataClass);
    if (!data)
        return false;
    // A size that is not positive, or too large to hold, makes no texels.
    if (m_proceduralWidth <= 0 || m_proceduralHeight <= 0 ||
        std::size_t(m_proceduralWidth) * std::size_t(m_proceduralHeight) > kMostProceduralTexels)
        return false;

    const auto width = static_cast<std::uint32_t>(m_proceduralWidth);
    const auto height = static_cast<std::uint32_t>(m_proceduralHeight);
    PvArray<std::uint32_t> texels(std::size_t{width} * height);
    const PvGiTextureImage image{texels, width, height};
    PvGiProceduralGenerator generator;
    bool painted = generator.generateProcedural(texture, image, m_proceduralScale);
    if (const auto* wood = pvCast<const PvGiWoodTexture>(&texture); wood && !painted) {
        generator.generateWood(rgbOf(wood->color1(), 0x00000000), rgbOf(wood->color2(), 0xFFFFFFFF), wood->parameter1(),
                               wood->parameter2(), wood->parameter3(), image, m_proceduralScale);
        painted = true;
    } else if (const auto* marble = pvCast<const PvGiMarbleTexture>(&texture); marble && !painted) {
        generator.generateMarble(rgbOf(marble->color1(), 0x00000000), rgbOf(marble->color2(), 0xFFFFFFFF),
                                 marble->parameter1(), marble->parameter2(), image, m_proceduralScale);
        painted = true;
    }
    if (painted)
        data->setTextureData(device, image);
    if (manager && isValid())
        manager->addByTexture(texture, m_data);
    return isValid();
}
