#include "kernel/gi/simplifier/PvGiFaceList.h"

#include <cstdlib>

void PvGiFaceListReader::skipEmptyLoops()
{
    while (!m_rest.empty() && m_rest.front() == 0)
        m_rest = m_rest.subspan(1);
}

std::optional<PvGiLoop> PvGiFaceListReader::nextLoop()
{
    if (m_rest.empty())
        return std::nullopt;
    const std::int64_t signedCount = m_rest.front();
    const auto count = static_cast<std::size_t>(std::abs(signedCount));
    if (count >= m_rest.size())
        pvThrowError(PvResult::InvalidIndex);

    const PvGiLoop loop{m_rest.subspan(1, count), signedCount < 0};
    m_rest = m_rest.subspan(1 + count);
    skipEmptyLoops();
    return loop;
}

std::optional<std::span<const std::int32_t>> PvGiFaceListReader::nextFace()
{
    const std::span<const std::int32_t> start = m_rest;
    if (!nextLoop())
        return std::nullopt;
    while (!m_rest.empty() && m_rest.front() < 0)
        nextLoop();
    return start.first(start.size() - m_rest.size());
}

std::size_t pvGiCountCorners(std::span<const std::int32_t> faceList)
{
    std::size_t count = 0;
    for (PvGiFaceListReader loops(faceList); const auto loop = loops.nextLoop();)
        count += loop->corners.size();
    return count;
}

void pvGiCheckFaceList(const PvGiShell& shell)
{
    for (PvGiFaceListReader loops(shell.faceList); const auto loop = loops.nextLoop();) {
        for (const std::int32_t corner : loop->corners)
            pvGiEntry(shell.vertices, corner);
    }
}
