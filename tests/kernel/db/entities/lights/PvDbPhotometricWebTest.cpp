#include "kernel/db/entities/lights/PvDbPhotometricWeb.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/gi/vectorizer/PvGiNullDraw.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/runtime/streams/WrittenWhileRead.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

/// A web file with these horizontal angles and vertical angles 0, 45 and 90, whose values rise along each row.
std::string webFile(const std::string& horizontal, int horizontalCount, const std::string& tilt = "TILT=NONE\n",
                    const std::string& first = "IESNA:LM-63-1995\n")
{
    std::string rows;
    for (int i = 0; i < horizontalCount; ++i)
        rows += std::to_string(100 + i) + " 50 0\n";
    return first + "[TEST] web\n" + tilt + "1 1000 1 3 " + std::to_string(horizontalCount) + " 1 1 0 0 0\n" +
           "1 1 100\n0 45 90\n" + horizontal + "\n" + rows;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

std::vector<double> steps(double step, double last)
{
    std::vector<double> angles;
    for (double angle = 0; angle <= last; angle += step)
        angles.push_back(angle);
    return angles;
}

TEST(PhotometricWeb, EachSymmetryCompletesTheFullCircle)
{
    using Symmetry = PvDbPhotometricWeb::Symmetry;
    const struct Case {
        std::string horizontal;
        int count;
        Symmetry symmetry;
        std::vector<double> angles;
    } cases[] = {
        {"0", 1, Symmetry::Axial, steps(22.5, 337.5)},
        {"0 30 60 90", 4, Symmetry::Quadrant, steps(30, 330)},
        {"0 45 90 135 180", 5, Symmetry::Bilateral, steps(45, 315)},
        {"90 135 180 225 270", 5, Symmetry::Bilateral, steps(45, 315)},
        {"0 90 180 270 360", 5, Symmetry::None, steps(90, 360)},
        // Bilateral from 90 that never passes 180 has nothing to mirror, and stays as it is.
        {"90 135 180", 3, Symmetry::None, {90, 135, 180}},
    };
    for (const Case& c : cases) {
        PvDbPhotometricWeb web;
        ASSERT_TRUE(web.loadText(webFile(c.horizontal, c.count), {})) << c.horizontal;
        EXPECT_EQ(web.symmetry(), c.symmetry) << c.horizontal;
        EXPECT_EQ(web.horizontalAngles(), c.angles) << c.horizontal;
        EXPECT_EQ(web.candela().size(), c.angles.size()) << c.horizontal;
        EXPECT_EQ(web.maxCandela(), 99.0 + c.count) << c.horizontal;
    }
}

TEST(PhotometricWeb, TiltDataComesFromTheFileOrFromTheTiltFileThatItNames)
{
    PvDbPhotometricWeb web;
    EXPECT_TRUE(web.loadText(webFile("0", 1, "TILT=INCLUDE\n1\n3\n0 45 90\n1, 0.9, 0.8\n"), {}));
    std::string asked;
    const auto tiltFiles = [&asked](std::string_view name) -> std::optional<std::string> {
        asked = name;
        if (name != "lamp.tlt")
            return std::nullopt;
        return "1\n2\n0 90\n1 0.5\n";
    };
    EXPECT_TRUE(web.loadText(webFile("0", 1, "TILT=lamp.tlt  seen from the side\n"), tiltFiles));
    EXPECT_EQ(asked, "lamp.tlt") << "the name ends at white space";
    EXPECT_FALSE(web.loadText(webFile("0", 1, "TILT=other.tlt\n"), tiltFiles));
}

TEST(PhotometricWeb, AFileThatIsNotWholeIsNoWeb)
{
    const std::string whole = webFile("0 90", 2);
    PvDbIesFileData record;
    ASSERT_TRUE(pvIesReadText(whole, {}, record));
    EXPECT_EQ(record.format, PvDbIesFileData::Format::Lm63_1995);
    const std::string cut = whole.substr(0, whole.size() - 6);
    const std::string blankPadded = cut + std::string(200, '\n');
    const std::string lines[] = {
        cut,
        blankPadded,
        "IESNA:LM-63-1995\n" + std::string(81, 'x') + "\nTILT=NONE\n", // a keyword line too long
        "IESNA:LM-63-1995\n[TEST]\n",                                  // no TILT= line
        replaced(whole, "1 3 2", "1 0 2"),                             // no vertical angles
        replaced(whole, "1 3 2", "1 3 -2"),
        replaced(whole, "1 3 2", "1 99999 99999"),           // more values than the file holds
        replaced(webFile("0", 1), "100 50 0", "0 0 0"),      // all dark
        replaced(webFile("0", 1), "100 50 0", "-100 -50 0"), // no light in any direction
        replaced(whole, "100 50 0", "1e39 50 0"),            // a value beyond the range of the format's numbers
        replaced(whole, "0 45 90", "0 45 1e39"),
        replaced(whole, "\n0 90\n", "\n0 -1e39\n"),
    };
    for (const std::string& text : lines) {
        PvDbPhotometricWeb web;
        EXPECT_FALSE(web.loadText(text, {})) << text.substr(0, 60);
        EXPECT_TRUE(web.horizontalAngles().empty());
    }
    EXPECT_FALSE(pvIesReadText(cut, {}, record));
    EXPECT_TRUE(record.verticalAngles.empty()) << "the record is as new";
}

TEST(PhotometricWeb, FormsAndSeparatorsReadAlike)
{
    PvDbIesFileData record;
    ASSERT_TRUE(pvIesReadText(webFile("0,\n\n90", 2, "TILT=NONE\n", "iesna91\n"), {}, record));
    EXPECT_EQ(record.format, PvDbIesFileData::Format::Lm63_1986);
    EXPECT_EQ(record.keywordLines.front(), "iesna91") << "an unknown first line is a keyword line";
    EXPECT_EQ(record.horizontalAngles, (std::vector<float>{0, 90}));
    ASSERT_TRUE(pvIesReadText(webFile("0 90", 2, "TILT=NONE\n", "IESNA91   \n"), {}, record));
    EXPECT_EQ(record.format, PvDbIesFileData::Format::Iesna91);
}

TEST(PhotometricWeb, ARandomFileIsRefusedQuickly)
{
    std::mt19937 random(31);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text = "IESNA:LM-63-1995\nTILT=NONE\n1 1000 1 40000 40000 1 1 0 0 0\n1 1 100\n";
    while (text.size() < (16u << 20)) {
        text += std::to_string(digit(random)) + ' ';
        if (text.size() % 100 < 2)
            text += '\n';
    }
    const auto start = std::chrono::steady_clock::now();
    PvDbPhotometricWeb web;
    EXPECT_FALSE(web.loadText(text, {})) << "40000 x 40000 values cannot fit in 16 MB";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(PhotometricWeb, TheMeshReachesTheScaleWhereTheLightIsStrongest)
{
    PvDbPhotometricWeb web;
    ASSERT_TRUE(web.loadText(webFile("0", 1), {}));
    struct Farthest : PvGiNullDraw {
        void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d*, PvGiMarker) override
        {
            for (const PvGePoint3d& point : points)
                reach = std::max(reach, point.asVector().length());
            ++segments;
        }
        double reach = 0;
        int segments = 0;
    } draw;
    web.draw(draw.rawGeometry(), 2.0);
    EXPECT_DOUBLE_EQ(draw.reach, 2.0);
    EXPECT_EQ(draw.segments, 16 * 3 * 3 - 16 * 2) << "each of 16 meridian pairs: 3 rings and 2 links of each meridian";
}

TEST(SplineTable, EndsAtTheLastRowAndStartsNearTheFirst)
{
    const PvSplineTableRow<1> rows[] = {{0, {1}}, {1, {7}}, {2, {13}}, {3, {2}}};
    EXPECT_EQ(pvEvaluateSplineTable<1>(rows, 3)[0], 2);
    EXPECT_EQ(pvEvaluateSplineTable<1>(rows, 5)[0], 2);
    EXPECT_DOUBLE_EQ(pvEvaluateSplineTable<1>(rows, 0)[0], (5 * 1 + 7) / 6.0);
    EXPECT_DOUBLE_EQ(pvEvaluateSplineTable<1>(rows, -1)[0], (5 * 1 + 7) / 6.0);
    EXPECT_DOUBLE_EQ(pvEvaluateSplineTable<1>(rows, 1)[0], (1 + 4 * 7 + 13) / 6.0);
}

} // namespace

/// A web file that another program writes to while it is read is no web, as one that cannot be opened, and the host is
/// told why, once for the drawing, however many lights read it.
TEST(PhotometricWebReading, AFileWrittenToWhileItIsReadIsNoWebAndIsSaidToHaveBeenOnce)
{
    WrittenWhileRead services(u".ies", 2);
    pvDbInitialize(services);
    {
        const TemporaryFolder folder;
        const std::filesystem::path file = folder.write("lamp.ies", webFile("0", 1));
        const PvString path = PvString::fromUtf8(file.string());
        RecordingHost host;
        const PvDbDatabasePtr database = pvCreate<PvDbDatabase>(&host);
        PvDbPhotometricWeb first;
        PvDbPhotometricWeb second;
        PvDbPhotometricWeb third;
        EXPECT_FALSE(first.load(path, *database));
        EXPECT_FALSE(second.load(path, *database));
        EXPECT_TRUE(third.load(path, *database)) << "the file is left alone";
        EXPECT_EQ(host.warnings,
                  std::vector<std::string>{"The file \"" + file.string() + "\" was written to while it was read"});
    }
    pvDbUninitialize();
}
