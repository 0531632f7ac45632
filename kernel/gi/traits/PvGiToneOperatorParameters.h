/// The exposure of a viewport's lighting.
#pragma once

#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvRxObject.h"

#include <cstdint>
#include <tuple>

/// What each value means is its consumer's. The ranged setters refuse, and change nothing, outside their range; a NaN
/// passes, as no comparison with it fails. A value, with a class descriptor so that one can be made by name.
class PvGiToneOperatorParameters : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiToneOperatorParameters, PvRxObject);

    static constexpr double kMostScale1 = 200.0;
    static constexpr double kMostScale2 = 100.0;
    static constexpr double kLeastScale3 = 0.01;
    static constexpr double kMostScale3 = 20.0;
    static constexpr std::uint32_t kMostMode = 2;

    void setOption1(bool on) { m_option1 = on; }
    bool option1() const { return m_option1; }
    void setOption2(bool on) { m_option2 = on; }
    bool option2() const { return m_option2; }
    void setOption3(bool on) { m_option3 = on; }
    bool option3() const { return m_option3; }
    void setToneColor(PvCmEntityColor color) { m_toneColor = color; }
    const PvCmEntityColor& toneColor() const { return m_toneColor; }
    void setOption4(bool on) { m_option4 = on; }
    bool option4() const { return m_option4; }

    bool setScale1(double value) { return setInRange(m_scale1, value, 0.0, kMostScale1); }
    double scale1() const { return m_scale1; }
    bool setScale2(double value) { return setInRange(m_scale2, value, 0.0, kMostScale2); }
    double scale2() const { return m_scale2; }
    bool setScale3(double value) { return setInRange(m_scale3, value, kLeastScale3, kMostScale3); }
    double scale3() const { return m_scale3; }
    bool setMode(std::uint32_t mode)
    {
        if (mode > kMostMode)
            return false;
        m_mode = mode;
        return true;
    }
    std::uint32_t mode() const { return m_mode; }

    /// Member by member, exactly.
    bool operator==(const PvGiToneOperatorParameters& other) const;

private:
    auto members() const
    {
        return std::tie(m_option1, m_option2, m_option3, m_toneColor, m_option4, m_scale1, m_scale2, m_scale3, m_mode);
    }
    static bool setInRange(double& member, double value, double least, double most)
    {
        if (value < least || value > most)
            return false;
        member = value;
        return true;
    }

    bool m_option1 = true;
    bool m_option2 = false;
    bool m_option3 = false;
    PvCmEntityColor m_toneColor{255, 255, 255};
    bool m_option4 = false;
    double m_scale1 = 65.0;
    double m_scale2 = 50.0;
    double m_scale3 = 1.0;
    std::uint32_t m_mode = 2;
};

inline bool PvGiToneOperatorParameters::operator==(const PvGiToneOperatorParameters& other) const
{
    return members() == other.members();
}
