#include "kernel/gi/traits/PvGiVisualStyle.h"

#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Property = PvGiVisualStyle::Property;
using Type = PvGiVariant::Type;

PvCmEntityColor rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return {red, green, blue};
}

PvCmEntityColor method(PvCmEntityColor::Method method)
{
    return PvCmEntityColor::fromRawWord(static_cast<std::uint32_t>(method) << 24);
}

/// The value of each property in a new style, which also fixes its type.
const std::array<PvGiVariant, PvGiVisualStyle::kPropertyCount>& defaults()
{
    using M = PvCmEntityColor::Method;
    const auto i = [](std::int32_t value) { return PvGiVariant(value); };
    const auto d = [](double value) { return PvGiVariant(value); };
    const auto b = [](bool value) { return PvGiVariant(value); };
    const auto c = [](PvCmEntityColor value) { return PvGiVariant(value); };
    static const std::array<PvGiVariant, PvGiVisualStyle::kPropertyCount> table{
        // Faces, 0 to 6.
        i(2), i(2), i(0), i(0), d(0.6), d(30.0), c(rgb(255, 255, 255)),
        // Edges, 7 to 24.
        i(1), i(4), c(method(M::Foreground)), c(method(M::None)), i(1), i(1), d(1.0), i(8), c(method(M::Foreground)),
        d(1.0), i(1), i(6), i(2), c(method(M::Foreground)), i(5), i(0), i(0), b(false),
        // The display, 25 to 27.
        i(1), d(0.0), i(0),
        // 28 to 57, which only the built-in styles and the renderers give a meaning.
        b(false), b(true), b(true), b(false), b(false), b(false), b(false), b(false), b(false), i(50), d(0.0), d(1.0),
        i(0), c(rgb(0, 0, 0)), i(50), i(3), c(rgb(0, 0, 255)), b(false), i(50), i(50), i(50), b(false), i(50),
        c(PvCmEntityColor::byLayer()), d(1.0), i(2), PvGiVariant(PvString(u"strokes_ogs.tif")), b(false), d(1.0),
        d(1.0)};
    return table;
}

constexpr int kFlagProperties[] = {3, 8, 14, 25, 27};

bool isFlagProperty(int index)
{
    return std::find(std::begin(kFlagProperties), std::end(kFlagProperties), index) != std::end(kFlagProperties);
}

bool isInRange(int index)
{
    return index >= 0 && index < PvGiVisualStyle::kPropertyCount;
}

/// The renderers' colours keep their names when only their value is set; the face and edge colours lose them.
bool keepsColorNames(int index)
{
    constexpr int kRendererColors[] = {41, 44, 51};
    return std::find(std::begin(kRendererColors), std::end(kRendererColors), index) != std::end(kRendererColors);
}

/// A value that a built-in style gives a property where it differs from the common configuration.
struct Change {
    Property property;
    PvGiVariant value;
};

/// How a built-in style leaves the operations: as they are, or all inherited but for some ranges.
struct Operations {
    bool clearAll = false;
    std::int32_t operation = PvGiVisualStyle::kSet;
    std::vector<std::pair<int, int>> ranges; ///< First and last index, both included.
};

struct Preset {
    std::int32_t type;
    std::vector<Change> changes;
    Operations operations;
    bool extended = false;
};

PvGiVariant iv(std::int32_t value)
{
    return PvGiVariant(value);
}

PvGiVariant cv(PvCmEntityColor value)
{
    return PvGiVariant(value);
}

/// The built-in styles, over the common configuration.
const std::vector<Preset>& presets()
{
    using P = Property;
    const PvGiVariant none = cv(PvCmEntityColor::none());
    const PvGiVariant grey = cv(rgb(128, 128, 128));
    const PvGiVariant index7 = cv(PvCmEntityColor::foreground());
    static const std::vector<Preset> table{
        {0,
         {{P::FaceLightingQuality, iv(1)},
          {P::FaceColorMode, iv(1)},
          {P::FaceModifiers, iv(2)},
          {P::EdgeModel, iv(0)},
          {P::EdgeStyles, iv(0)},
          {P::DisplaySettings, iv(13)}}},
        {1,
         {{P::FaceLightingQuality, iv(1)},
          {P::FaceColorMode, iv(1)},
          {P::FaceModifiers, iv(2)},
          {P::EdgeStyles, iv(0)},
          {P::EdgeModifiers, iv(0)},
          {P::EdgeColor, none},
          {P::DisplaySettings, iv(13)}}},
        {2,
         {{P::FaceColorMode, iv(1)},
          {P::FaceModifiers, iv(2)},
          {P::EdgeModel, iv(0)},
          {P::EdgeStyles, iv(0)},
          {P::EdgeModifiers, iv(0)},
          {P::DisplaySettings, iv(13)}}},
        {3,
         {{P::FaceColorMode, iv(1)},
          {P::FaceModifiers, iv(2)},
          {P::EdgeStyles, iv(0)},
          {P::EdgeModifiers, iv(0)},
          {P::EdgeColor, none},
          {P::DisplaySettings, iv(13)}}},
        {4, {{P::FaceLightingModel, iv(0)}, {P::EdgeModifiers, iv(0)}, {P::EdgeColor, none}}, {}, true},
        {5,
         {{P::FaceLightingModel, iv(0)},
          {P::EdgeModifiers, iv(0)},
          {P::EdgeColor, none},
          {P::EdgeSilhouetteWidth, iv(3)}}},
        {6,
         {{P::FaceLightingModel, iv(1)},
          {P::FaceColorMode, iv(2)},
          {P::EdgeModel, iv(2)},
          {P::EdgeStyles, iv(2)},
          {P::EdgeObscuredLinePattern, iv(2)},
          {P::EdgeCreaseAngle, PvGiVariant(40.0)},
          {P::EdgeModifiers, iv(0)},
          {P::EdgeColor, none},
          {P::EdgeSilhouetteWidth, iv(3)}}},
        {7,
         {{P::FaceLightingModel, iv(1)},
          {P::FaceLightingQuality, iv(0)},
          {P::FaceColorMode, iv(1)},
          {P::EdgeModel, iv(0)}}},
        {8,
         {{P::FaceLightingQuality, iv(3)},
          {P::FaceModifiers, iv(2)},
          {P::EdgeModel, iv(0)},
          {P::EdgeStyles, iv(0)},
          {P::EdgeColor, none},
          {P::EdgeSilhouetteWidth, iv(3)},
          {P::DisplaySettings, iv(13)}}},
        {9,
         {{P::FaceLightingModel, iv(3)},
          {P::EdgeModel, iv(2)},
          {P::EdgeStyles, iv(2)},
          {P::EdgeCreaseAngle, PvGiVariant(179.0)},
          {P::EdgeSilhouetteWidth, iv(3)}}},
        {11, {{P::DisplayBrightness, PvGiVariant(-50.0)}}},
        {12, {{P::DisplayBrightness, PvGiVariant(50.0)}}},
        {13, {{P::EdgeModifiers, iv(12)}}},
        {14, {{P::EdgeObscuredLinePattern, iv(7)}, {P::EdgeIntersectionLinePattern, iv(7)}}},
        {15, {}},
        {16, {{P::FaceColorMode, iv(3)}, {P::FaceMonoColor, grey}, {P::EdgeColor, grey}}},
        {17, {}, {true, PvGiVisualStyle::kSet, {{0, 6}}}},
        {18, {}, {true, PvGiVisualStyle::kSet, {{7, 24}, {53, 53}}}},
        {19, {}, {true, PvGiVisualStyle::kSet, {{25, 27}}}},
        {20, {{P::EdgeModifiers, iv(10)}}, {true, 2, {{14, 14}}}},
        {21, {{P::EdgeModifiers, iv(9)}}, {true, 2, {{14, 14}}}},
        {22, {}, {true, 2, {{14, 14}}}},
        {23,
         {{P::EdgeModel, iv(2)},
          {P::EdgeStyles, iv(2)},
          {P::EdgeObscuredColor, index7},
          {P::EdgeCreaseAngle, PvGiVariant(40.0)},
          {P::EdgeSilhouetteWidth, iv(3)},
          {P::FaceColorMode, iv(3)}}},
        {24,
         {{P::EdgeModel, iv(2)},
          {P::EdgeStyles, iv(2)},
          {P::EdgeObscuredColor, index7},
          {P::EdgeCreaseAngle, PvGiVariant(40.0)},
          {P::EdgeModifiers, iv(11)},
          {P::EdgeSilhouetteWidth, iv(6)},
          {P::FaceLightingModel, iv(1)},
          {P::FaceColorMode, iv(2)}}},
        {25,
         {{P::DisplaySettings, iv(13)},
          {P::EdgeStyles, iv(0)},
          {P::EdgeSilhouetteWidth, iv(3)},
          {P::FaceColorMode, iv(1)},
          {P::FaceModifiers, iv(1)},
          {P::FaceOpacity, PvGiVariant(0.5)}}},
        {26,
         {{P::DisplaySettings, iv(5)},
          {P::EdgeStyles, iv(10)},
          {P::EdgeObscuredLinePattern, iv(2)},
          {P::EdgeColor, none},
          {P::EdgeSilhouetteWidth, iv(3)},
          {P::FaceColorMode, iv(1)},
          {P::FaceModifiers, iv(2)}}},
        {27,
         {{P::DisplaySettings, iv(5)},
          {P::EdgeModel, iv(0)},
          {P::EdgeColor, none},
          {P::EdgeSilhouetteColor, cv(rgb(120, 120, 120))},
          {P::EdgeSilhouetteWidth, iv(3)},
          {P::FaceColorMode, iv(1)},
          {P::FaceModifiers, iv(2)}}},
        {28,
         {{P::FaceLightingQuality, iv(3)},
          {P::FaceModifiers, iv(2)},
          {P::EdgeModel, iv(0)},
          {P::EdgeStyles, iv(0)},
          {P::EdgeColor, none},
          {P::EdgeSilhouetteWidth, iv(3)},
          {P::DisplaySettings, iv(13)}}},
        {31, {}, {true, PvGiVisualStyle::kSet, {}}},
    };
    return table;
}

const Preset* presetOf(std::int32_t type)
{
    // Types 29 and 30 are configured as 28 is.
    const std::int32_t key = type == 29 || type == 30 ? 28 : type;
    const auto& table = presets();
    const auto found =
        std::find_if(table.begin(), table.end(), [key](const Preset& preset) { return preset.type == key; });
    return found == table.end() ? nullptr : &*found;
}

} // namespace

PvGiVisualStyle::PvGiVisualStyle() : m_values(defaults())
{
    m_operations.fill(kSet);
}

PvGiVisualStyle::PvGiVisualStyle(const PvGiVisualStyle& other)
    : m_type(other.m_type), m_values(other.m_values), m_operations(other.m_operations), m_colorNames(other.m_colorNames)
{
    m_edge.m_apply = other.m_edge.m_apply;
}

PvGiVisualStyle& PvGiVisualStyle::operator=(const PvGiVisualStyle& other)
{
    m_type = other.m_type;
    m_values = other.m_values;
    m_operations = other.m_operations;
    m_colorNames = other.m_colorNames;
    m_edge.m_apply = other.m_edge.m_apply;
    return *this;
}

PvGiVariant::Type PvGiVisualStyle::propertyType(int index)
{
    if (!isInRange(index))
        throw PvError(PvResult::InvalidInput);
    return defaults()[static_cast<std::size_t>(index)].type();
}

bool PvGiVisualStyle::setProperty(int index, const PvGiVariant& value, std::int32_t operation)
{
    if (!isInRange(index) || value.type() != propertyType(index))
        return false;
    PvGiVariant& stored = m_values[static_cast<std::size_t>(index)];
    stored = value;
    // The edges keep these two in 16 bits: the silhouette width signed, the isoline count unsigned.
    if (index == static_cast<int>(Property::EdgeSilhouetteWidth))
        stored.setIntValue(static_cast<std::int16_t>(value.intValue()));
    else if (index == static_cast<int>(Property::EdgeIsolines))
        stored.setIntValue(static_cast<std::uint16_t>(value.intValue()));
    if (!keepsColorNames(index))
        m_colorNames.erase(index);
    m_operations[static_cast<std::size_t>(index)] = operation;
    return true;
}

bool PvGiVisualStyle::setPropertyColor(int index, const PvCmColorBase& color, std::int32_t operation)
{
    if (!isInRange(index) || propertyType(index) != PvGiVariant::Type::Color)
        return false;
    setProperty(index, PvGiVariant(color.entityColor()), operation);
    ColorNames names{color.colorName(), color.bookName()};
    if (names == ColorNames())
        m_colorNames.erase(index);
    else
        m_colorNames[index] = std::move(names);
    return true;
}

PvGiVisualStyle::ColorNames PvGiVisualStyle::propertyColorNames(int index) const
{
    const auto found = m_colorNames.find(index);
    return found == m_colorNames.end() ? ColorNames() : found->second;
}

bool PvGiVisualStyle::setProperty(int index, const PvCmColorBase& color, std::int32_t operation)
{
    return setProperty(index, PvGiVariant(color.entityColor()), operation);
}

bool PvGiVisualStyle::setPropertyRgb(int index, double red, double green, double blue, std::int32_t operation)
{
    const auto channel = [](double value) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    return setProperty(index, PvGiVariant(rgb(channel(red), channel(green), channel(blue))), operation);
}

bool PvGiVisualStyle::setPropertyOperation(int index, std::int32_t operation)
{
    if (!isInRange(index))
        return false;
    m_operations[static_cast<std::size_t>(index)] = operation;
    return true;
}

const PvGiVariant& PvGiVisualStyle::property(int index) const
{
    static const PvGiVariant kUndefined;
    return isInRange(index) ? m_values[static_cast<std::size_t>(index)] : kUndefined;
}

std::int32_t PvGiVisualStyle::propertyOperation(int index) const
{
    return isInRange(index) ? m_operations[static_cast<std::size_t>(index)] : -1;
}

bool PvGiVisualStyle::setPropertyFlag(int index, std::int32_t bits, bool enable)
{
    if (!isInRange(index))
        throw PvError(PvResult::InvalidInput);
    if (!isFlagProperty(index))
        return false;
    const std::int32_t flags = property(index).intValue();
    return setProperty(index, PvGiVariant(enable ? flags | bits : flags & ~bits), propertyOperation(index));
}

bool PvGiVisualStyle::propertyFlag(int index, std::int32_t bits) const
{
    if (!isInRange(index))
        throw PvError(PvResult::InvalidInput);
    return isFlagProperty(index) && (property(index).intValue() & bits) != 0;
}

bool PvGiVisualStyle::operator==(const PvGiVisualStyle& other) const
{
    return m_type == other.m_type && m_values == other.m_values && m_operations == other.m_operations;
}

void PvGiVisualStyle::setAllOperations(std::int32_t operation)
{
    m_operations.fill(operation);
}

/// Every property of the parts at its common value, then the properties beyond them.
void PvGiVisualStyle::applyCommonConfiguration()
{
    const auto& table = defaults();
    for (int index = 0; index <= static_cast<int>(Property::DisplayShadowType); ++index)
        setProperty(index, table[static_cast<std::size_t>(index)]);
    // The edges' value 53 is configured too, but keeps its operation, as the stroke texture keeps both.
    setProperty(Property::EdgeProperty53, table[static_cast<std::size_t>(Property::EdgeProperty53)],
                propertyOperation(static_cast<int>(Property::EdgeProperty53)));
    // The common configuration takes these three as colour index 7, where a new style has the foreground.
    for (const Property colour : {Property::EdgeIntersectionColor, Property::EdgeColor, Property::EdgeSilhouetteColor})
        setProperty(colour, PvGiVariant(PvCmEntityColor::foreground()));
    m_edge.m_apply = 0;
    applyExtendedSetUp(false);
}

void PvGiVisualStyle::applyExtendedSetUp(bool extended)
{
    const auto& table = defaults();
    for (int index = static_cast<int>(Property::ExtendedSetUp); index < kPropertyCount; ++index) {
        if (index == static_cast<int>(Property::EdgeProperty53) || index == static_cast<int>(Property::StrokeTexture))
            continue;
        setProperty(index, table[static_cast<std::size_t>(index)]);
    }
    setProperty(Property::ExtendedSetUp, PvGiVariant(extended));
    setProperty(Property::NotExtendedSetUp, PvGiVariant(!extended));
    // The last two of the renderers' properties are left to their consumers.
    setPropertyOperation(51, kInherit);
    setPropertyOperation(52, kInherit);
    for (int index = 0; index <= static_cast<int>(Property::DisplayShadowType); ++index)
        setPropertyOperation(index, kSet);
}

bool PvGiVisualStyle::setType(std::int32_t type)
{
    if (const Preset* preset = presetOf(type)) {
        applyCommonConfiguration();
        if (preset->extended)
            applyExtendedSetUp(true);
        for (const Change& change : preset->changes)
            setProperty(change.property, change.value);
        if (preset->operations.clearAll) {
            setAllOperations(kInherit);
            for (const auto& [first, last] : preset->operations.ranges) {
                for (int index = first; index <= last; ++index)
                    setPropertyOperation(index, preset->operations.operation);
            }
        }
    }
    m_type = type;
    return true;
}

const PvGiVisualStyle& PvGiVisualStyle::builtIn(std::int32_t type)
{
    constexpr std::int32_t kTypeCount = 32;
    static const std::array<PvGiVisualStyle, kTypeCount> styles = [] {
        std::array<PvGiVisualStyle, kTypeCount> configured;
        for (std::int32_t each = 0; each < kTypeCount; ++each)
            configured[static_cast<std::size_t>(each)].setType(each);
        return configured;
    }();
    if (type < 0 || type >= kTypeCount)
        throw PvError(PvResult::InvalidInput);
    return styles[static_cast<std::size_t>(type)];
}

void PvGiVisualStyle::setFaceStyle(const FaceStyle& source)
{
    m_face.setLightingModel(source.lightingModel());
    m_face.setLightingQuality(source.lightingQuality());
    m_face.setFaceColorMode(source.faceColorMode());
    m_face.setOpacityLevel(source.opacityLevel(), false);
    m_face.setSpecularAmount(source.specularAmount(), false);
    m_face.setMonoColor(source.monoColor().entityColor(), false);
    m_face.setFaceModifiers(source.faceModifiers());
}

void PvGiVisualStyle::setEdgeStyle(const EdgeStyle& source)
{
    m_edge.setEdgeModel(source.edgeModel());
    m_edge.setEdgeStyles(source.edgeStyles());
    m_edge.setIntersectionColor(source.intersectionColor().entityColor());
    m_edge.setObscuredColor(source.obscuredColor().entityColor());
    m_edge.setObscuredLinePattern(source.obscuredLinePattern());
    m_edge.setCreaseAngle(source.creaseAngle());
    m_edge.setEdgeColor(source.edgeColor().entityColor());
    m_edge.setEdgeOpacityLevel(source.edgeOpacityLevel(), false);
    m_edge.setEdgeWidth(source.edgeWidth(), false);
    m_edge.setOverhangAmount(source.overhangAmount(), false);
    m_edge.setJitterAmount(source.jitterAmount(), false);
    m_edge.setSilhouetteColor(source.silhouetteColor().entityColor());
    m_edge.setSilhouetteWidth(source.silhouetteWidth());
    m_edge.setHaloGap(source.haloGap(), false);
    m_edge.setIsolines(source.isolines());
    m_edge.setHidePrecision(source.hidePrecision());
    m_edge.setEdgeStyleApply(source.edgeStyleApply());
    m_edge.setIntersectionLinePattern(source.intersectionLinePattern());
    m_edge.setEdgeProperty53(source.edgeProperty53(), false);
    m_edge.setEdgeModifiers(source.edgeModifiers());
}

void PvGiVisualStyle::setDisplayStyle(const DisplayStyle& source)
{
    m_display.setDisplaySettings(source.displaySettings());
    m_display.setBrightness(source.brightness());
    m_display.setShadowType(source.shadowType());
}

void PvGiVisualStyle::PvCmColorBaseAdapt::setColorMethod(Method method)
{
    PvCmEntityColor color = value();
    color.setColorMethod(method);
    store(color);
}

void PvGiVisualStyle::PvCmColorBaseAdapt::setColor(std::uint32_t word)
{
    PvCmEntityColor color = value();
    color.setColor(word);
    store(color);
}

void PvGiVisualStyle::PvCmColorBaseAdapt::setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    requireColor();
    store(PvCmEntityColor(red, green, blue));
}

void PvGiVisualStyle::PvCmColorBaseAdapt::setColorIndex(int index)
{
    PvCmEntityColor color = value();
    color.setColorIndex(index);
    store(color);
}

void PvGiVisualStyle::PvCmColorBaseAdapt::setByte(int shift, std::uint8_t byte)
{
    const std::uint32_t mask = 0xFFu << shift;
    const std::uint32_t word = (value().color() & ~mask) | static_cast<std::uint32_t>(byte) << shift;
    store(PvCmEntityColor::fromRawWord(word));
}

bool PvGiVisualStyle::PvCmColorBaseAdapt::setNames(PvStringView, PvStringView)
{
    requireColor();
    return false;
}

PvString PvGiVisualStyle::PvCmColorBaseAdapt::colorName() const
{
    requireColor();
    return {};
}

PvString PvGiVisualStyle::PvCmColorBaseAdapt::bookName() const
{
    requireColor();
    return {};
}

PvString PvGiVisualStyle::PvCmColorBaseAdapt::colorNameForDisplay() const
{
    requireColor();
    return {};
}
