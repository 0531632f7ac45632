/// How a view draws faces, edges and the scene: a fixed list of typed properties, each with an operation that says
/// whether the style sets it.
#pragma once

#include "kernel/gi/traits/PvGiVariant.h"
#include "kernel/runtime/PvCmColorBase.h"

#include <array>
#include <cstdint>
#include <map>

/// A plain value. A view keeps a copy of its visual style in one, and the database's visual style objects hold one
/// each. The face, edge and display styles are views of its properties, whose setters also set the operation.
class PvGiVisualStyle
{
public:
    /// The properties that drawing files carry under group codes, and those that the built-in styles give a role.
    enum class Property : int {
        FaceLightingModel = 0,
        FaceLightingQuality = 1,
        FaceColorMode = 2,
        FaceModifiers = 3,
        FaceOpacity = 4,
        FaceSpecular = 5,
        FaceMonoColor = 6,
        EdgeModel = 7,
        EdgeStyles = 8,
        EdgeIntersectionColor = 9,
        EdgeObscuredColor = 10,
        EdgeObscuredLinePattern = 11,
        EdgeIntersectionLinePattern = 12,
        EdgeCreaseAngle = 13,
        EdgeModifiers = 14,
        EdgeColor = 15,
        EdgeOpacity = 16,
        EdgeWidth = 17,
        EdgeOverhang = 18,
        EdgeJitter = 19,
        EdgeSilhouetteColor = 20,
        EdgeSilhouetteWidth = 21,
        EdgeHaloGap = 22,
        EdgeIsolines = 23,
        EdgeHidePrecision = 24,
        DisplaySettings = 25,
        DisplayBrightness = 26,
        DisplayShadowType = 27,
        ExtendedSetUp = 28,
        NotExtendedSetUp = 30,
        EdgeProperty53 = 53, ///< Switched by EdgeModifier::Property53.
        StrokeTexture = 54,
    };
    static constexpr int kPropertyCount = 58;

    /// What a style does with a property. Other codes belong to the consumers of visual styles.
    static constexpr std::int32_t kInherit = 0;
    static constexpr std::int32_t kSet = 1;

    // The bits of the flag properties.
    struct FaceModifier {
        static constexpr std::int32_t kOpacity = 1;
        static constexpr std::int32_t kSpecular = 2;
    };
    struct EdgeModifier {
        static constexpr std::int32_t kOverhang = 1;
        static constexpr std::int32_t kJitter = 2;
        static constexpr std::int32_t kWidth = 4;
        static constexpr std::int32_t kHaloGap = 16;
        static constexpr std::int32_t kOpacity = 128;
        static constexpr std::int32_t kProperty53 = 256;
    };
    struct DisplaySetting {
        static constexpr std::int32_t kBackgrounds = 1;
    };
    /// The face colour mode in which the mono colour applies.
    static constexpr std::int32_t kMonoColorMode = 3;
    /// The type of a new style, whose configuration changes nothing.
    static constexpr std::int32_t kCustomType = 10;

    class PvCmColorBaseAdapt;
    class FaceStyle;
    class EdgeStyle;
    class DisplayStyle;

    /// Every property at its default, set.
    PvGiVisualStyle();
    PvGiVisualStyle(const PvGiVisualStyle& other);
    PvGiVisualStyle& operator=(const PvGiVisualStyle& other);

    FaceStyle& faceStyle() { return m_face; }
    const FaceStyle& faceStyle() const { return m_face; }
    EdgeStyle& edgeStyle() { return m_edge; }
    const EdgeStyle& edgeStyle() const { return m_edge; }
    DisplayStyle& displayStyle() { return m_display; }
    const DisplayStyle& displayStyle() const { return m_display; }
    /// Each through the setters of its part, so that the flags that go with a value are written last.
    void setFaceStyle(const FaceStyle& source);
    void setEdgeStyle(const EdgeStyle& source);
    void setDisplayStyle(const DisplayStyle& source);

    /// Applies the built-in configuration of the type (types 0 to 31, of which 10 changes nothing) and keeps the type.
    bool setType(std::int32_t type);
    /// A new style with the configuration of the type, 0 to 31, made once: every new drawing has all of them.
    static const PvGiVisualStyle& builtIn(std::int32_t type);
    std::int32_t type() const { return m_type; }
    /// The type alone, as a file gives it beside the values: no configuration is applied.
    void storeType(std::int32_t type) { m_type = type; }

    /// False, and no change, for an index out of range or a value of another type than the property's.
    bool setProperty(int index, const PvGiVariant& value, std::int32_t operation = kSet);
    bool setProperty(Property property, const PvGiVariant& value, std::int32_t operation = kSet)
    {
        return setProperty(static_cast<int>(property), value, operation);
    }
    /// Each channel from 0 to 1.
    /// The colour word of `color`, without its names.
    bool setProperty(int index, const PvCmColorBase& color, std::int32_t operation = kSet);
    bool setPropertyRgb(int index, double red, double green, double blue, std::int32_t operation = kSet);
    /// The names that a colour book gives a colour.
    struct ColorNames {
        PvString colorName;
        PvString bookName;

        bool operator==(const ColorNames&) const = default;
    };
    /// A colour property's colour with its names; false for a property that holds no colour. A value set through
    /// `setProperty` drops the names of the face and edge colours, while the renderers' colours 41, 44 and 51 keep
    /// them.
    bool setPropertyColor(int index, const PvCmColorBase& color, std::int32_t operation = kSet);
    /// Empty for a colour set without names, and for any other property.
    ColorNames propertyColorNames(int index) const;
    bool setPropertyOperation(int index, std::int32_t operation);
    /// An undefined value for an index out of range.
    const PvGiVariant& property(int index) const;
    const PvGiVariant& property(Property property) const { return this->property(static_cast<int>(property)); }
    /// -1 for an index out of range.
    std::int32_t propertyOperation(int index) const;

    /// Only for the flag properties: false for the others. InvalidInput for an index out of range.
    bool setPropertyFlag(int index, std::int32_t bits, bool enable);
    bool propertyFlag(int index, std::int32_t bits) const;

    /// The type, every value and every operation; colour names do not count.
    bool operator==(const PvGiVisualStyle& other) const;

    /// The type of a property's values; InvalidInput for an index out of range.
    static PvGiVariant::Type propertyType(int index);

    // The typed access of the parts.
    std::int32_t intProperty(Property property) const { return this->property(property).intValue(); }
    double doubleProperty(Property property) const { return this->property(property).doubleValue(); }
    PvCmEntityColor colorProperty(Property property) const { return this->property(property).colorValue(); }
    bool boolProperty(Property property) const { return this->property(property).boolValue(); }
    template <class Value>
    void set(Property property, Value value)
    {
        setProperty(property, PvGiVariant(value));
    }
    /// Sets `bits` of a flag property when `enable`; never clears them.
    void addFlags(Property property, std::int32_t bits, bool enable)
    {
        if (enable)
            setPropertyFlag(static_cast<int>(property), bits, true);
    }
    /// A value and, when `enable`, the modifier that switches it on.
    template <class Value>
    void setWithModifier(Property property, Value value, Property modifiers, std::int32_t bit, bool enable)
    {
        set(property, value);
        addFlags(modifiers, bit, enable);
    }
    void setFlag(Property property, std::int32_t bits, bool enable)
    {
        setPropertyFlag(static_cast<int>(property), bits, enable);
    }

private:
    void applyCommonConfiguration();
    void applyExtendedSetUp(bool extended);
    void setAllOperations(std::int32_t operation);
    /// The stored value itself, which the colour adapters of the parts read and write.
    PvGiVariant& valueOf(Property property) { return m_values[static_cast<std::size_t>(property)]; }

    std::int32_t m_type = kCustomType;
    std::array<PvGiVariant, kPropertyCount> m_values;
    std::array<std::int32_t, kPropertyCount> m_operations;
    /// By property index, for the few colours that have names.
    std::map<int, ColorNames> m_colorNames;

public:
    /// A colour property, read and written in place. Every operation throws the variant's type error when the
    /// property does not hold a colour. The adapter keeps no names.
    class PvCmColorBaseAdapt final : public PvCmColorBase
    {
    public:
        explicit PvCmColorBaseAdapt(PvGiVariant& value) : m_value(&value) {}
        PvCmColorBaseAdapt(const PvCmColorBaseAdapt&) = delete;
        PvCmColorBaseAdapt& operator=(const PvCmColorBaseAdapt&) = delete;

        Method colorMethod() const override { return value().colorMethod(); }
        void setColorMethod(Method method) override;
        bool isByColor() const override { return value().isByColor(); }
        bool isByLayer() const override { return value().isByLayer(); }
        bool isByBlock() const override { return value().isByBlock(); }
        bool isByACI() const override { return value().isByAci(); }
        bool isForeground() const override { return value().isForeground(); }
        bool isLayerFrozen() const override { return value().colorMethod() == Method::ByDgnIndex; }

        std::uint32_t color() const override { return value().color(); }
        void setColor(std::uint32_t word) override;
        void setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
        void setRed(std::uint8_t red) override { setByte(kRedShift, red); }
        void setGreen(std::uint8_t green) override { setByte(kGreenShift, green); }
        void setBlue(std::uint8_t blue) override { setByte(kBlueShift, blue); }
        std::uint8_t red() const override { return value().red(); }
        std::uint8_t green() const override { return value().green(); }
        std::uint8_t blue() const override { return value().blue(); }
        std::int16_t colorIndex() const override { return value().colorIndex(); }
        void setColorIndex(int index) override;

        /// Refused: the property holds only the word.
        bool setNames(PvStringView colorName, PvStringView bookName = {}) override;
        PvString colorName() const override;
        PvString bookName() const override;
        PvString colorNameForDisplay() const override;

    private:
        static constexpr int kRedShift = 16;
        static constexpr int kGreenShift = 8;
        static constexpr int kBlueShift = 0;

        PvCmEntityColor value() const { return m_value->colorValue(); }
        void store(PvCmEntityColor color) { m_value->setColorValue(color); }
        /// The type error of a property that holds no colour.
        void requireColor() const { static_cast<void>(m_value->colorValue()); }
        /// Replaces one byte of the word; the method stays.
        void setByte(int shift, std::uint8_t byte);

        PvGiVariant* m_value;
    };

    /// The properties of faces.
    class FaceStyle
    {
    public:
        explicit FaceStyle(PvGiVisualStyle& style)
            : m_style(&style), m_monoColor(style.valueOf(Property::FaceMonoColor))
        {}
        FaceStyle(const FaceStyle&) = delete;
        FaceStyle& operator=(const FaceStyle&) = delete;

        void setLightingModel(std::int32_t model) { m_style->set(Property::FaceLightingModel, model); }
        std::int32_t lightingModel() const { return m_style->intProperty(Property::FaceLightingModel); }
        void setLightingQuality(std::int32_t quality) { m_style->set(Property::FaceLightingQuality, quality); }
        std::int32_t lightingQuality() const { return m_style->intProperty(Property::FaceLightingQuality); }
        void setFaceColorMode(std::int32_t mode) { m_style->set(Property::FaceColorMode, mode); }
        std::int32_t faceColorMode() const { return m_style->intProperty(Property::FaceColorMode); }
        void setFaceModifiers(std::int32_t flags) { m_style->set(Property::FaceModifiers, flags); }
        /// Answers the modifiers as they now are.
        std::int32_t setFaceModifierFlag(std::int32_t flag, bool enable)
        {
            m_style->setFlag(Property::FaceModifiers, flag, enable);
            return faceModifiers();
        }
        std::int32_t faceModifiers() const { return m_style->intProperty(Property::FaceModifiers); }
        bool isFaceModifierFlagSet(std::int32_t flag) const { return (faceModifiers() & flag) != 0; }
        void setOpacityLevel(double level, bool enableModifier)
        {
            m_style->setWithModifier(Property::FaceOpacity, level, Property::FaceModifiers, FaceModifier::kOpacity,
                                     enableModifier);
        }
        double opacityLevel() const { return m_style->doubleProperty(Property::FaceOpacity); }
        void setSpecularAmount(double amount, bool enableModifier)
        {
            m_style->setWithModifier(Property::FaceSpecular, amount, Property::FaceModifiers, FaceModifier::kSpecular,
                                     enableModifier);
        }
        double specularAmount() const { return m_style->doubleProperty(Property::FaceSpecular); }
        /// With `enableMode` the face colour mode becomes kMonoColorMode.
        void setMonoColor(PvCmEntityColor color, bool enableMode)
        {
            m_style->set(Property::FaceMonoColor, color);
            if (enableMode)
                setFaceColorMode(kMonoColorMode);
        }
        const PvCmColorBase& monoColor() const { return m_monoColor; }
        PvCmColorBase& monoColor() { return m_monoColor; }

    private:
        friend class PvGiVisualStyle;
        PvGiVisualStyle* m_style;
        PvCmColorBaseAdapt m_monoColor;
    };

    /// The properties of edges, and a member that is not a property.
    class EdgeStyle
    {
    public:
        explicit EdgeStyle(PvGiVisualStyle& style)
            : m_style(&style), m_intersectionColor(style.valueOf(Property::EdgeIntersectionColor)),
              m_obscuredColor(style.valueOf(Property::EdgeObscuredColor)),
              m_edgeColor(style.valueOf(Property::EdgeColor)),
              m_silhouetteColor(style.valueOf(Property::EdgeSilhouetteColor))
        {}
        EdgeStyle(const EdgeStyle&) = delete;
        EdgeStyle& operator=(const EdgeStyle&) = delete;

        void setEdgeModel(std::int32_t model) { m_style->set(Property::EdgeModel, model); }
        std::int32_t edgeModel() const { return m_style->intProperty(Property::EdgeModel); }
        void setEdgeStyles(std::int32_t flags) { m_style->set(Property::EdgeStyles, flags); }
        /// Answers the edge styles as they now are.
        std::int32_t setEdgeStyleFlag(std::int32_t flag, bool enable)
        {
            m_style->setFlag(Property::EdgeStyles, flag, enable);
            return edgeStyles();
        }
        std::int32_t edgeStyles() const { return m_style->intProperty(Property::EdgeStyles); }
        bool isEdgeStyleFlagSet(std::int32_t flag) const { return (edgeStyles() & flag) != 0; }
        void setIntersectionColor(PvCmEntityColor color) { m_style->set(Property::EdgeIntersectionColor, color); }
        const PvCmColorBase& intersectionColor() const { return m_intersectionColor; }
        PvCmColorBase& intersectionColor() { return m_intersectionColor; }
        void setObscuredColor(PvCmEntityColor color) { m_style->set(Property::EdgeObscuredColor, color); }
        const PvCmColorBase& obscuredColor() const { return m_obscuredColor; }
        PvCmColorBase& obscuredColor() { return m_obscuredColor; }
        void setObscuredLinePattern(std::int32_t pattern) { m_style->set(Property::EdgeObscuredLinePattern, pattern); }
        std::int32_t obscuredLinePattern() const { return m_style->intProperty(Property::EdgeObscuredLinePattern); }
        void setIntersectionLinePattern(std::int32_t pattern)
        {
            m_style->set(Property::EdgeIntersectionLinePattern, pattern);
        }
        std::int32_t intersectionLinePattern() const
        {
            return m_style->intProperty(Property::EdgeIntersectionLinePattern);
        }
        void setCreaseAngle(double degrees) { m_style->set(Property::EdgeCreaseAngle, degrees); }
        double creaseAngle() const { return m_style->doubleProperty(Property::EdgeCreaseAngle); }
        void setEdgeModifiers(std::int32_t flags) { m_style->set(Property::EdgeModifiers, flags); }
        /// Answers the modifiers as they now are.
        std::int32_t setEdgeModifierFlag(std::int32_t flag, bool enable)
        {
            m_style->setFlag(Property::EdgeModifiers, flag, enable);
            return edgeModifiers();
        }
        std::int32_t edgeModifiers() const { return m_style->intProperty(Property::EdgeModifiers); }
        bool isEdgeModifierFlagSet(std::int32_t flag) const { return (edgeModifiers() & flag) != 0; }
        void setEdgeColor(PvCmEntityColor color) { m_style->set(Property::EdgeColor, color); }
        const PvCmColorBase& edgeColor() const { return m_edgeColor; }
        PvCmColorBase& edgeColor() { return m_edgeColor; }
        void setEdgeOpacityLevel(double level, bool enableModifier)
        {
            m_style->setWithModifier(Property::EdgeOpacity, level, Property::EdgeModifiers, EdgeModifier::kOpacity,
                                     enableModifier);
        }
        double edgeOpacityLevel() const { return m_style->doubleProperty(Property::EdgeOpacity); }
        void setEdgeWidth(std::int32_t width, bool enableModifier)
        {
            m_style->setWithModifier(Property::EdgeWidth, width, Property::EdgeModifiers, EdgeModifier::kWidth,
                                     enableModifier);
        }
        std::int32_t edgeWidth() const { return m_style->intProperty(Property::EdgeWidth); }
        void setOverhangAmount(std::int32_t amount, bool enableModifier)
        {
            m_style->setWithModifier(Property::EdgeOverhang, amount, Property::EdgeModifiers, EdgeModifier::kOverhang,
                                     enableModifier);
        }
        std::int32_t overhangAmount() const { return m_style->intProperty(Property::EdgeOverhang); }
        void setJitterAmount(std::int32_t amount, bool enableModifier)
        {
            m_style->setWithModifier(Property::EdgeJitter, amount, Property::EdgeModifiers, EdgeModifier::kJitter,
                                     enableModifier);
        }
        std::int32_t jitterAmount() const { return m_style->intProperty(Property::EdgeJitter); }
        void setEdgeProperty53(std::int32_t value, bool enableModifier)
        {
            m_style->setWithModifier(Property::EdgeProperty53, value, Property::EdgeModifiers,
                                     EdgeModifier::kProperty53, enableModifier);
        }
        std::int32_t edgeProperty53() const { return m_style->intProperty(Property::EdgeProperty53); }
        void setSilhouetteColor(PvCmEntityColor color) { m_style->set(Property::EdgeSilhouetteColor, color); }
        const PvCmColorBase& silhouetteColor() const { return m_silhouetteColor; }
        PvCmColorBase& silhouetteColor() { return m_silhouetteColor; }
        void setSilhouetteWidth(std::int16_t width)
        {
            m_style->set(Property::EdgeSilhouetteWidth, static_cast<std::int32_t>(width));
        }
        std::int16_t silhouetteWidth() const
        {
            return static_cast<std::int16_t>(m_style->intProperty(Property::EdgeSilhouetteWidth));
        }
        void setHaloGap(std::int32_t gap, bool enableModifier)
        {
            m_style->setWithModifier(Property::EdgeHaloGap, gap, Property::EdgeModifiers, EdgeModifier::kHaloGap,
                                     enableModifier);
        }
        std::int32_t haloGap() const { return m_style->intProperty(Property::EdgeHaloGap); }
        void setIsolines(std::uint16_t count)
        {
            m_style->set(Property::EdgeIsolines, static_cast<std::int32_t>(count));
        }
        std::uint16_t isolines() const
        {
            return static_cast<std::uint16_t>(m_style->intProperty(Property::EdgeIsolines));
        }
        void setHidePrecision(bool on) { m_style->set(Property::EdgeHidePrecision, on); }
        bool hidePrecision() const { return m_style->boolProperty(Property::EdgeHidePrecision); }
        /// Group 174 of a drawing's visual style.
        void setEdgeStyleApply(std::int32_t apply) { m_apply = apply; }
        std::int32_t edgeStyleApply() const { return m_apply; }

    private:
        friend class PvGiVisualStyle;
        PvGiVisualStyle* m_style;
        PvCmColorBaseAdapt m_intersectionColor;
        PvCmColorBaseAdapt m_obscuredColor;
        PvCmColorBaseAdapt m_edgeColor;
        PvCmColorBaseAdapt m_silhouetteColor;
        std::int32_t m_apply = 0;
    };

    class DisplayStyle
    {
    public:
        explicit DisplayStyle(PvGiVisualStyle& style) : m_style(&style) {}
        DisplayStyle(const DisplayStyle&) = delete;
        DisplayStyle& operator=(const DisplayStyle&) = delete;

        void setDisplaySettings(std::int32_t flags) { m_style->set(Property::DisplaySettings, flags); }
        void setDisplaySettingsFlag(std::int32_t flag, bool enable)
        {
            m_style->setFlag(Property::DisplaySettings, flag, enable);
        }
        std::int32_t displaySettings() const { return m_style->intProperty(Property::DisplaySettings); }
        bool isDisplaySettingsFlagSet(std::int32_t flag) const { return (displaySettings() & flag) != 0; }
        void setBrightness(double brightness) { m_style->set(Property::DisplayBrightness, brightness); }
        double brightness() const { return m_style->doubleProperty(Property::DisplayBrightness); }
        void setShadowType(std::int32_t type) { m_style->set(Property::DisplayShadowType, type); }
        std::int32_t shadowType() const { return m_style->intProperty(Property::DisplayShadowType); }

    private:
        friend class PvGiVisualStyle;
        PvGiVisualStyle* m_style;
    };

private:
    FaceStyle m_face{*this};
    EdgeStyle m_edge{*this};
    DisplayStyle m_display{*this};
};
