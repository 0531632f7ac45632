#include "kernel/geometry/polygons/PvGeEdgeSweep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

double orientation(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/// Each passes through the other, at a point inside both.
bool crossThrough(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    const double abc = orientation(a, b, c), abd = orientation(a, b, d);
    const double cda = orientation(c, d, a), cdb = orientation(c, d, b);
    return ((abc > 0 && abd < 0) || (abc < 0 && abd > 0)) && ((cda > 0 && cdb < 0) || (cda < 0 && cdb > 0));
}

/// They have a point in common.
bool touch(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    const auto sign = [](double value) { return value > 0 ? 1 : value < 0 ? -1 : 0; };
    const int abc = sign(orientation(a, b, c)), abd = sign(orientation(a, b, d));
    const int cda = sign(orientation(c, d, a)), cdb = sign(orientation(c, d, b));
    if (abc * abd < 0 && cda * cdb < 0)
        return true;
    const auto on = [](const PvGePoint2d& p, const PvGePoint2d& q, const PvGePoint2d& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (abc == 0 && on(a, b, c)) || (abd == 0 && on(a, b, d)) || (cda == 0 && on(c, d, a)) ||
           (cdb == 0 && on(c, d, b));
}

/// Within a tolerance of the lengths that they are given in, as a clip's outline is told.
bool touchWithin(const PvGePoint2d& a, const PvGePoint2d& b, const PvGePoint2d& c, const PvGePoint2d& d)
{
    constexpr double kTolerance = 1e-10;
    const auto spansMeet = [](double p, double q, double r, double s) {
        return std::max(r, s) >= std::min(p, q) - kTolerance && std::min(r, s) <= std::max(p, q) + kTolerance;
    };
    if (!spansMeet(a.x, b.x, c.x, d.x) || !spansMeet(a.y, b.y, c.y, d.y))
        return false;
    const auto side = [](const PvGePoint2d& p, const PvGePoint2d& q, const PvGePoint2d& r) {
        const double cross = orientation(p, q, r);
        return cross > kTolerance ? 1 : cross < -kTolerance ? -1 : 0;
    };
    const int abc = side(a, b, c), abd = side(a, b, d), cda = side(c, d, a), cdb = side(c, d, b);
    if (abc != abd && cda != cdb)
        return true;
    const auto on = [](const PvGePoint2d& p, const PvGePoint2d& q, const PvGePoint2d& r) {
        return std::min(p.x, q.x) - kTolerance <= r.x && r.x <= std::max(p.x, q.x) + kTolerance &&
               std::min(p.y, q.y) - kTolerance <= r.y && r.y <= std::max(p.y, q.y) + kTolerance;
    };
    return (abc == 0 && on(a, b, c)) || (abd == 0 && on(a, b, d)) || (cda == 0 && on(c, d, a)) ||
           (cdb == 0 && on(c, d, b));
}

/// The questions that outlines ask: whether edges of a closed ring that are not neighbours cross through each other,
/// and whether edges of an open chain that do not follow each other have a point in common, exactly or within a
/// tolerance.
struct Question {
    const char* name;
    PvGeEdgeMeeting meeting;
    bool (*meets)(const PvGePoint2d&, const PvGePoint2d&, const PvGePoint2d&, const PvGePoint2d&);
};
constexpr Question kQuestions[] = {
    {"ring crossing", {.isClosed = true}, crossThrough},
    {"chain touching", {.touches = true}, touch},
    {"chain touching within a tolerance", {.touches = true, .margin = 1e-10}, touchWithin}};

auto askerOf(const Question& question, const std::vector<PvGePoint2d>& chain)
{
    return [&question, &chain](std::size_t a, std::size_t b) {
        const std::size_t low = std::min(a, b), high = std::max(a, b), edges = chain.size() - 1;
        EXPECT_FALSE(high - low == 1 || (question.meeting.isClosed && low == 0 && high == edges - 1))
            << "neighbours asked";
        return question.meets(chain[low], chain[low + 1], chain[high], chain[high + 1]);
    };
}

bool anyPairMeets(const Question& question, const std::vector<PvGePoint2d>& chain)
{
    const auto meet = askerOf(question, chain);
    const std::size_t edges = chain.size() - 1;
    for (std::size_t a = 0; a < edges; ++a) {
        for (std::size_t b = a + 2; b < edges; ++b) {
            if (!(question.meeting.isClosed && a == 0 && b == edges - 1) && meet(a, b))
                return true;
        }
    }
    return false;
}

/// A closed outline of `points` points, a comb whose teeth all span one another across x; with a corner of a tooth
/// pulled out through the teeth above it.
std::vector<PvGePoint2d> comb(std::size_t points, bool crossed)
{
    const std::size_t teeth = (points - 3) / 4;
    const double step = 1.0 / static_cast<double>(teeth);
    std::vector<PvGePoint2d> ring{{-0.5, -0.5}};
    for (std::size_t k = 0; k < teeth; ++k) {
        const double low = -0.5 + static_cast<double>(k) * step;
        ring.insert(ring.end(), {{0.5, low}, {0.5, low + step / 2}, {-0.4, low + step / 2}, {-0.4, low + step}});
    }
    ring.push_back({-0.5, 0.5});
    if (crossed)
        ring[ring.size() / 2] = {0.6, 0.45};
    ring.push_back(ring.front());
    return ring;
}

/// A closed outline of `points` points that runs back and forth along one line, upright or aslant, each stroke a little
/// shorter than the last: its edges lie along one another, and none crosses another; with an edge pulled across it.
std::vector<PvGePoint2d> folded(std::size_t points, bool upright, bool crossed)
{
    std::vector<PvGePoint2d> ring;
    for (std::size_t i = 0; i < points; ++i) {
        const double along = static_cast<double>(i % 2 ? points - i : i);
        ring.push_back(upright ? PvGePoint2d(0, along) : PvGePoint2d(along, 2 * along));
    }
    if (crossed) {
        // An edge from one side of the line to the other, through the strokes about it.
        const PvGeVector2d off(upright ? 1 : -2, upright ? 0 : 1);
        ring[points / 2] += off;
        ring[points / 2 + 1] -= off;
    }
    ring.push_back(ring.front());
    return ring;
}

/// A closed outline of about `points` points that runs up and down one upright line, each stroke a little shorter
/// than the last, turning from one to the next by a point off the line, to the right at the top and to the left at
/// the foot: the edges to and from those points end on every stroke that spans them, and none crosses another; with
/// a stroke's first point pulled off the line, across it from the turn before.
std::vector<PvGePoint2d> foldedWithTurns(std::size_t points, bool crossed)
{
    const std::size_t pairs = points / 6;
    const double top = static_cast<double>(4 * pairs + 2);
    std::vector<PvGePoint2d> ring;
    for (std::size_t m = 0; m < pairs; ++m) {
        const double low = static_cast<double>(2 * m), high = top - low;
        ring.insert(ring.end(), {{0, low}, {0, high}, {1, high - 0.5}, {0, high - 1}, {0, low + 1}, {-1, low + 1.5}});
    }
    ring.pop_back();
    if (crossed)
        ring[6 * (pairs / 2) + 3].x = -1;
    ring.push_back(ring.front());
    return ring;
}

/// The sweep tells whether the ring crosses itself, asking fewer pairs than four for each of its points.
void expectSweptAskingFew(const std::vector<PvGePoint2d>& ring, bool crossed)
{
    std::size_t asked = 0;
    const auto meet = askerOf(kQuestions[0], ring);
    EXPECT_EQ(pvGeAnyEdgesMeet(ring, kQuestions[0].meeting,
                               [&](std::size_t a, std::size_t b) {
                                   ++asked;
                                   return meet(a, b);
                               }),
              crossed);
    EXPECT_LT(asked, 4 * ring.size());
}

/// The sweep tells whether the ring crosses itself as asking every pair does, asking fewer pairs than four for each
/// of its points.
void expectToldApartAskingFew(const std::vector<PvGePoint2d>& ring, bool crossed)
{
    expectSweptAskingFew(ring, crossed);
    EXPECT_EQ(crossed, anyPairMeets(kQuestions[0], ring));
}

} // namespace

/// The sweep answers as asking every pair does, on chains whose points lie on a small grid, where edges run upright,
/// along one another, end on one another and meet at corners, a little off it, and on chains of points anywhere.
TEST(PvGeEdgeSweep, AnswersAsEveryPairDoes)
{
    std::mt19937 random(37);
    std::uniform_int_distribution<int> cell(0, 5);
    std::uniform_real_distribution<double> anywhere(-1, 1);
    std::uniform_int_distribution<std::size_t> size(3, 24);
    const struct {
        const char* name;
        double grid, off;
    } kLayouts[] = {{"on a grid", 1, 0}, {"a little off a grid", 1, 1e-11}, {"anywhere", 0, 1}};
    for (const auto& layout : kLayouts) {
        for (int trial = 0; trial < 10000; ++trial) {
            std::vector<PvGePoint2d> chain(size(random));
            for (PvGePoint2d& point : chain) {
                point = PvGePoint2d(layout.grid * cell(random) + layout.off * anywhere(random),
                                    layout.grid * cell(random) + layout.off * anywhere(random));
            }
            for (const Question& question : kQuestions) {
                std::vector<PvGePoint2d> asked = chain;
                if (question.meeting.isClosed)
                    asked.push_back(asked.front());
                const bool swept = pvGeAnyEdgesMeet(asked, question.meeting, askerOf(question, asked));
                ASSERT_EQ(swept, anyPairMeets(question, asked)) << question.name << ", " << layout.name << ", trial "
                                                                << trial << ": " << testing::PrintToString(asked);
            }
        }
    }
}

/// A comb of 50,000 points, whose teeth all span one another across x, is told apart from one that crosses itself
/// in about the time of sorting its edges: asked pair by pair it took seconds.
TEST(PvGeEdgeSweep, ACombOfManyTeethIsSweptInAboutTheTimeOfSortingIt)
{
    for (const bool crossed : {false, true}) {
        expectSweptAskingFew(comb(50'000, crossed), crossed);
    }
}

/// An outline folded back and forth along one line, whose edges all lie along one another, is told apart from one that
/// crosses itself asking each edge of few others, upright or aslant: it asked every pair that lies along one another.
TEST(PvGeEdgeSweep, AnOutlineFoldedAlongOneLineIsSweptAskingFewPairs)
{
    for (const bool upright : {true, false}) {
        for (const bool crossed : {false, true}) {
            SCOPED_TRACE(testing::Message() << (upright ? "upright" : "aslant") << (crossed ? ", crossed" : ""));
            expectToldApartAskingFew(folded(2'000, upright, crossed), crossed);
        }
    }
}

/// An outline folded up and down one upright line, turning by points off it, is told apart from one that crosses
/// itself asking each edge of few others: the edges that end on the line were asked of every stroke that spans them.
TEST(PvGeEdgeSweep, EdgesThatEndOnUprightStrokesAreAskedOfFew)
{
    for (const bool crossed : {false, true}) {
        SCOPED_TRACE(crossed ? "crossed" : "not crossed");
        expectToldApartAskingFew(foldedWithTurns(8'000, crossed), crossed);
    }
}
