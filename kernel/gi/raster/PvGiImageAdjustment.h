/// The brightness, contrast and fade of a raster image entity, as every device and the raster processor apply them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/// Brightness and contrast run from 0 to 100 with 50 neutral, fade from 0 to 100 with 0 neutral. Brightness and
/// contrast go through one table of 256 values, built once; fade then blends each channel towards the background.
class PvGiImageAdjustment
{
public:
    /// Which formulas brightness and contrast follow.
    enum class Formula : std::int32_t {
        Standard = 0, ///< Brightness shifts all but white, contrast stretches about mid grey; 0 and 100 are extremes.
        Linear = 1,   ///< Brightness shifts every value, contrast scales about 127.
    };
    /// One choice for the process, to be made before images are converted.
    static void setFormula(Formula formula) { s_formula.store(formula, std::memory_order_relaxed); }
    static Formula formula() { return s_formula.load(std::memory_order_relaxed); }

    struct Rgb {
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
    };

    PvGiImageAdjustment(double brightness, double contrast, double fade, Rgb background,
                        Formula formula = PvGiImageAdjustment::formula());

    /// Within 1e-10 of 50, 50 and 0.
    bool isNeutral() const { return !m_adjusts && !m_fades; }
    bool adjusts() const { return m_adjusts; }
    bool fades() const { return m_fades; }

    void apply(std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) const
    {
        red = m_red[red];
        green = m_green[green];
        blue = m_blue[blue];
    }

    using Table = std::array<std::uint8_t, 256>;
    /// What each value of a channel becomes.
    const Table& redTable() const { return m_red; }
    const Table& greenTable() const { return m_green; }
    const Table& blueTable() const { return m_blue; }

    /// Brightness, then contrast, of each of the 256 values.
    static std::array<std::uint8_t, 256> buildAdjustmentTable(double brightness, double contrast, Formula formula);
    /// `fade` percent of the way from `channel` to `background`, rounded half up.
    static std::uint8_t fadeTowards(std::uint8_t channel, std::uint8_t background, double fade);

private:
    static inline std::atomic<Formula> s_formula{Formula::Standard};

    static Table fadedTable(const Table& adjusted, std::uint8_t background, double fade);

    Table m_red{};
    Table m_green{};
    Table m_blue{};
    bool m_adjusts;
    bool m_fades;
};
