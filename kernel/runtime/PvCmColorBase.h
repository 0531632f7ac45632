/// What every holder of a colour answers, whatever else it keeps beside the colour word.
#pragma once

#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>

class PvCmColorBase
{
public:
    using Method = PvCmEntityColor::Method;

    virtual ~PvCmColorBase() = default;

    virtual Method colorMethod() const = 0;
    virtual void setColorMethod(Method method) = 0;
    virtual bool isByColor() const = 0;
    virtual bool isByLayer() const = 0;
    virtual bool isByBlock() const = 0;
    virtual bool isByACI() const = 0;
    virtual bool isForeground() const = 0;
    /// Whether the colour stands for a frozen layer's (method 0xC7). A colour that files can hold never does.
    virtual bool isLayerFrozen() const = 0;

    /// The whole word: the method in the high byte.
    virtual std::uint32_t color() const = 0;
    virtual void setColor(std::uint32_t word) = 0;
    virtual void setRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
    virtual void setRed(std::uint8_t red) = 0;
    virtual void setGreen(std::uint8_t green) = 0;
    virtual void setBlue(std::uint8_t blue) = 0;
    virtual std::uint8_t red() const = 0;
    virtual std::uint8_t green() const = 0;
    virtual std::uint8_t blue() const = 0;
    virtual std::int16_t colorIndex() const = 0;
    virtual void setColorIndex(int index) = 0;

    virtual bool setNames(PvStringView colorName, PvStringView bookName = {}) = 0;
    virtual PvString colorName() const = 0;
    virtual PvString bookName() const = 0;
    virtual PvString colorNameForDisplay() const = 0;

    PvCmEntityColor entityColor() const { return PvCmEntityColor::fromRawWord(color()); }

protected:
    PvCmColorBase() = default;
    PvCmColorBase(const PvCmColorBase&) = default;
    PvCmColorBase& operator=(const PvCmColorBase&) = default;
};
