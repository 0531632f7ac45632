/// Gradient noise over a lattice of 256 cells, with turbulence and fractal sums built on it.
#pragma once

#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvRxObject.h"

#include <array>
#include <cstdint>

/// The tables come from a seeded sequence of random numbers, so that two generators of one seed give the same noise
/// everywhere. Noise is 0 at the lattice points.
class PvGiNoiseGenerator final : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiNoiseGenerator, PvRxObject);

    /// The seed of the noise that procedural textures are painted with.
    static constexpr std::uint32_t kTextureSeed = 32000;

    /// A generator whose tables are built from the seed.
    static PvSmartPtr<PvGiNoiseGenerator> createObject(std::uint32_t seed);

    void init(std::uint32_t seed);

    double noise1(double x);
    double noise2(const PvGePoint2d& point);
    double noise3(const PvGePoint3d& point);
    /// 0 for no dimensions, else the noise of the first one, two or three coordinates.
    double noise(const PvGePoint3d& point, int dimensions);
    /// The sum of |noise| over the octaves from `frequency` down to 1; 0 for a frequency below 1.
    double turbulence(const PvGePoint3d& point, double frequency);
    /// The same without the absolute values, within -1 and 1.
    double signedTurbulence(const PvGePoint3d& point, double frequency);
    /// Octaves of noise, each `lacunarity` times the frequency of the one before, weighted by frequency to the -H. At
    /// most kMostOctaves are summed.
    double fbm(const PvGePoint3d& point, double h, double lacunarity, double octaves);

    static constexpr int kMostOctaves = 9;

private:
    static constexpr int kCells = 256;
    static constexpr int kTableSize = kCells + kCells + 2;

    /// The next number of the sequence, from 0 to 0x7FFF.
    std::uint32_t nextRandom();
    double randomComponent();
    void buildTables();
    void ensureTables();

    std::uint32_t m_random = 1;
    std::array<int, kTableSize> m_permutation{};
    std::array<PvGeVector3d, kTableSize> m_gradients3{};
    std::array<PvGeVector2d, kTableSize> m_gradients2{};
    std::array<double, kTableSize> m_gradients1{};
    bool m_isBuilt = false;

    std::array<double, kMostOctaves + 1> m_weights{};
    double m_weightsH = 0;
    double m_weightsLacunarity = 0;
};
