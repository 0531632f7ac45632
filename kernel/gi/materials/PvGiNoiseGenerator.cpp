#include "kernel/gi/materials/PvGiNoiseGenerator.h"

#include <cmath>

PV_DEFINE_CLASS(PvGiNoiseGenerator);

namespace {

/// Moves every coordinate far into the positive, so that truncation floors it.
constexpr double kLatticeOffset = 4096.0;

/// A coordinate's two lattice cells and its offsets from them.
struct Lattice {
    int low;
    int high;
    double fromLow;
    double fromHigh;

    explicit Lattice(double coordinate)
    {
        const double shifted = coordinate + kLatticeOffset;
        const double whole = std::trunc(shifted);
        low = static_cast<int>(static_cast<long long>(whole) & 255);
        high = (low + 1) & 255;
        fromLow = shifted - whole;
        fromHigh = fromLow - 1.0;
    }
};

double smooth(double r)
{
    return r * r * (3.0 - 2.0 * r);
}

double lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

} // namespace

PvSmartPtr<PvGiNoiseGenerator> PvGiNoiseGenerator::createObject(std::uint32_t seed)
{
    PvSmartPtr<PvGiNoiseGenerator> generator = pvCreate<PvGiNoiseGenerator>();
    generator->init(seed);
    return generator;
}

std::uint32_t PvGiNoiseGenerator::nextRandom()
{
    m_random = m_random * 214013u + 2531011u;
    return (m_random >> 16) & 0x7FFF;
}

double PvGiNoiseGenerator::randomComponent()
{
    return static_cast<double>(static_cast<int>(nextRandom() % 512) - 256) / 256.0;
}

void PvGiNoiseGenerator::init(std::uint32_t seed)
{
    m_random = seed;
    buildTables();
}

void PvGiNoiseGenerator::ensureTables()
{
    if (!m_isBuilt)
        buildTables();
}

void PvGiNoiseGenerator::buildTables()
{
    for (int i = 0; i < kCells; ++i) {
        m_permutation[i] = i;
        m_gradients1[i] = randomComponent();
        PvGeVector2d flat;
        flat.x = randomComponent();
        flat.y = randomComponent();
        const double flatLength = flat.length();
        m_gradients2[i] = flatLength > 1e-10 ? flat / flatLength : PvGeVector2d();
        PvGeVector3d solid;
        solid.x = randomComponent();
        solid.y = randomComponent();
        solid.z = randomComponent();
        const double solidLength = solid.length();
        m_gradients3[i] = solidLength > 1e-10 ? solid / solidLength : PvGeVector3d();
    }
    for (int i = kCells - 1; i > 0; --i)
        std::swap(m_permutation[i], m_permutation[nextRandom() % kCells]);
    for (int i = 0; i < kCells + 2; ++i) {
        m_permutation[kCells + i] = m_permutation[i];
        m_gradients1[kCells + i] = m_gradients1[i];
        m_gradients2[kCells + i] = m_gradients2[i];
        m_gradients3[kCells + i] = m_gradients3[i];
    }
    m_isBuilt = true;
}

double PvGiNoiseGenerator::noise1(double x)
{
    ensureTables();
    const Lattice lx(x);
    const double u = lx.fromLow * m_gradients1[m_permutation[lx.low]];
    const double v = lx.fromHigh * m_gradients1[m_permutation[lx.high]];
    return lerp(smooth(lx.fromLow), u, v);
}

double PvGiNoiseGenerator::noise2(const PvGePoint2d& point)
{
    ensureTables();
    const Lattice lx(point.x), ly(point.y);
    const int i = m_permutation[lx.low], j = m_permutation[lx.high];
    const auto at = [&](int corner, double rx, double ry) {
        const PvGeVector2d& g = m_gradients2[corner];
        return rx * g.x + ry * g.y;
    };
    const double sx = smooth(lx.fromLow);
    const double a = lerp(sx, at(m_permutation[i + ly.low], lx.fromLow, ly.fromLow),
                          at(m_permutation[j + ly.low], lx.fromHigh, ly.fromLow));
    const double b = lerp(sx, at(m_permutation[i + ly.high], lx.fromLow, ly.fromHigh),
                          at(m_permutation[j + ly.high], lx.fromHigh, ly.fromHigh));
    return lerp(smooth(ly.fromLow), a, b);
}

double PvGiNoiseGenerator::noise3(const PvGePoint3d& point)
{
    ensureTables();
    const Lattice lx(point.x), ly(point.y), lz(point.z);
    const int i = m_permutation[lx.low], j = m_permutation[lx.high];
    const int b00 = m_permutation[i + ly.low], b10 = m_permutation[j + ly.low];
    const int b01 = m_permutation[i + ly.high], b11 = m_permutation[j + ly.high];
    const auto at = [&](int corner, double rx, double ry, double rz) {
        const PvGeVector3d& g = m_gradients3[corner];
        return rx * g.x + ry * g.y + rz * g.z;
    };
    const double sx = smooth(lx.fromLow), sy = smooth(ly.fromLow), sz = smooth(lz.fromLow);
    const auto layer = [&](int bz, double rz) {
        const double a = lerp(sx, at(b00 + bz, lx.fromLow, ly.fromLow, rz), at(b10 + bz, lx.fromHigh, ly.fromLow, rz));
        const double b =
            lerp(sx, at(b01 + bz, lx.fromLow, ly.fromHigh, rz), at(b11 + bz, lx.fromHigh, ly.fromHigh, rz));
        return lerp(sy, a, b);
    };
    return lerp(sz, layer(lz.low, lz.fromLow), layer(lz.high, lz.fromHigh));
}

double PvGiNoiseGenerator::noise(const PvGePoint3d& point, int dimensions)
{
    switch (dimensions) {
    case 0: return 0.0;
    case 1: return noise1(point.x);
    case 2: return noise2({point.x, point.y});
    default: return noise3(point);
    }
}

double PvGiNoiseGenerator::turbulence(const PvGePoint3d& point, double frequency)
{
    double sum = 0;
    for (double f = frequency; f >= 1.0; f /= 2)
        sum += std::abs(noise3(point * f)) / f;
    return sum;
}

double PvGiNoiseGenerator::signedTurbulence(const PvGePoint3d& point, double frequency)
{
    double sum = 0;
    for (double f = frequency; f >= 1.0; f /= 2)
        sum += noise3(point * f) / f;
    return std::clamp(sum, -1.0, 1.0);
}

double PvGiNoiseGenerator::fbm(const PvGePoint3d& point, double h, double lacunarity, double octaves)
{
    if (!(octaves > 0))
        return 0.0;
    octaves = std::min(octaves, static_cast<double>(kMostOctaves));
    if (h != 0 || lacunarity != 0) {
        // One weight past the whole octaves, for the fraction of one.
        double frequency = 1.0;
        for (std::size_t i = 0; i < m_weights.size(); ++i) {
            m_weights[i] = std::pow(frequency, -h);
            frequency *= lacunarity;
        }
        m_weightsH = h;
        m_weightsLacunarity = lacunarity;
    }
    PvGePoint3d at = point;
    double sum = 0;
    std::size_t i = 0;
    for (; static_cast<double>(i) < octaves; ++i) {
        sum += noise3(at) * m_weights[i];
        at = at * lacunarity;
    }
    const double fraction = octaves - std::floor(octaves);
    if (fraction > 0 && i < m_weights.size())
        sum += fraction * noise3(at) * m_weights[i];
    return sum;
}
