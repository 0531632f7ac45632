#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisHelix.h"
#include "kernel/modeler/acis/AcisLaw.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "tests/kernel/modeler/acis/AcisText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using AcisText::flat;
using AcisText::satOf;

constexpr double kTwoPi = 2 * std::numbers::pi;
using Bytes = std::vector<std::uint8_t>;

/// A model of one intcurve record whose subtype is given, in SAT at the version.
std::string modelText(int version, const std::string& subtype)
{
    const std::string texts = version >= 700 ? "@4 test @12 ACIS 7.00 NT @4 date\n" : "4 test 12 ACIS 7.00 NT 4 date\n";
    const std::string header = version >= 200 ? texts + "1 1e-06 1e-10\n" : "";
    const std::string history = version >= 700 ? " -1 $-1" : "";
    return std::to_string(version) + " 0 1 0\n" + header + "intcurve-curve $-1" + history + " forward " + subtype +
           " I I #\nEnd-of-ACIS-data\n";
}

/// The fields that the intersection curves share, at the version: none of an approximation over [0, 6], or before
/// version 500 a straight B-spline from the origin to (1, 0, 0) over [0, 1].
std::string sharedFields(int version)
{
    std::string fields = version >= 21500 ? "21500 " : "";
    fields += version >= 500 ? "none F 0 F 6 OPEN " : "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 ";
    fields += "null_surface null_surface nullbs nullbs ";
    if (version >= 107)
        fields += "I I ";
    if (version >= 300)
        fields += "0 0 0 ";
    if (version >= 21200)
        fields += "0 ";
    return fields;
}

const ACIS::Intcurve& curveOf(const ACIS::File& file)
{
    return dynamic_cast<const ACIS::Intcurve&>(*file.recordAt(1));
}

template <class Kind>
const Kind* read(ACIS::File& file, int version, const std::string& subtype)
{
    const std::string text = modelText(version, subtype);
    file.read({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return dynamic_cast<const Kind*>(curveOf(file).subtype());
}

/// The subtype of the model's one curve, as flat text.
std::string curveSubtypeOf(const std::string& text)
{
    const std::string model = flat(text);
    const std::size_t start = model.find("forward {") + 8;
    return model.substr(start, model.rfind(" I I #") - start);
}

/// Written as SAB at the file's version and read back, the model writes the same SAT.
void expectSameThroughBinary(ACIS::File& file)
{
    ACIS::File binary;
    ASSERT_NO_THROW(binary.read(file.write(ACIS::TypeVersion::kSab | file.version())));
    EXPECT_EQ(satOf(binary, file.version()), satOf(file, file.version()));
}

const std::string kLine = "straight 0 0 0 1 0 0 I I";

TEST(AcisIntCurve, CurvesThatNestCurvesOrLawsReadTheirFieldsAndWriteThemBackInBothForms)
{
    struct Case {
        const char* what;
        int version;
        std::string subtype;
        void (*check)(const ACIS::SUBTYPE_OBJECT*);
    };
    const Case cases[] = {
        {"an offset with its laws", 700,
         "offsetintcur " + sharedFields(700) + kLine + " 0.5 0.25 0 0 1 @8 null_law @1 X 0",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* offset = dynamic_cast<const ACIS::Offset_int_cur*>(subtype);
             ASSERT_NE(offset, nullptr);
             ASSERT_NE(dynamic_cast<const ACIS::Straight*>(offset->baseCurve()), nullptr);
             EXPECT_EQ(offset->value(0), 0.5);
             EXPECT_EQ(offset->value(1), 0.25);
             EXPECT_EQ(offset->direction(), PvGeVector3d(0, 0, 1));
             EXPECT_EQ(offset->law(1).expression(), "X");
         }},
        {"an offset of before its laws", 201, "offsetintcur " + sharedFields(201) + kLine + " 0.5 0.25 0 0 1 3 4",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* offset = dynamic_cast<const ACIS::Offset_int_cur*>(subtype);
             ASSERT_NE(offset, nullptr);
             EXPECT_EQ(offset->law(0).expression(), ACIS::LawDef::kNullLaw);
         }},
        {"a law with a further law", 21500, "law_int_cur " + sharedFields(21500) + "@1 X 0 1 @3 X+1 0",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* law = dynamic_cast<const ACIS::Law_int_cur*>(subtype);
             ASSERT_NE(law, nullptr);
             EXPECT_EQ(law->law().expression(), "X");
             ASSERT_EQ(law->furtherLawCount(), 1u);
             EXPECT_EQ(law->furtherLaw(0).expression(), "X+1");
             // From version 500 its parameters are the range's.
             EXPECT_EQ(law->startParameter(), 0);
             EXPECT_EQ(law->endParameter(), 6);
         }},
        {"a law of before version 500 with its own parameters", 400,
         "lawintcur " + sharedFields(400) + "0.25 0.75 1 X 0 0",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* law = dynamic_cast<const ACIS::Law_int_cur*>(subtype);
             ASSERT_NE(law, nullptr);
             EXPECT_EQ(law->startParameter(), 0.25);
             EXPECT_EQ(law->endParameter(), 0.75);
             EXPECT_EQ(law->furtherLawCount(), 0u);
         }},
        {"a subset that extends along its tangents", 700,
         "subsetintcur " + sharedFields(700) + "tangent straight 0 0 0 1 0 0 F -1 F 2",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* subset = dynamic_cast<const ACIS::Subset_int_cur*>(subtype);
             ASSERT_NE(subset, nullptr);
             EXPECT_EQ(subset->extension(), ACIS::Subset_int_cur::Extension::Tangent);
             ASSERT_NE(subset->fullCurve(), nullptr);
             EXPECT_EQ(subset->fullCurve()->range().upperBound(), 2);
         }},
        {"a curve on an offset surface", 21500,
         "off_surf_int_cur " + sharedFields(21500) + "F 0 F 1 I I " + kLine + " F 2 F 3 0.5 0 1",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* offset = dynamic_cast<const ACIS::Off_surf_int_cur*>(subtype);
             ASSERT_NE(offset, nullptr);
             EXPECT_EQ(offset->range(0).upperBound(), 1);
             EXPECT_FALSE(offset->range(1).isBoundedBelow());
             EXPECT_EQ(offset->range(2).lowerBound(), 2);
             EXPECT_EQ(offset->value(0), 0.5);
             EXPECT_EQ(offset->value(2), 1);
             EXPECT_NE(offset->baseCurve(), nullptr);
         }},
        {"a projection of before version 21200, with its range", 20800,
         "projcur " + sharedFields(20800) + "straight 0 0 0 1 0 0 F 0 F 5 F 0 F 5 surf1",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* projection = dynamic_cast<const ACIS::Proj_int_cur*>(subtype);
             ASSERT_NE(projection, nullptr);
             EXPECT_TRUE(projection->onFirstSurface());
             EXPECT_EQ(projection->oldFormatRange().upperBound(), 5);
         }},
        {"a projection", 21500, "proj_int_cur " + sharedFields(21500) + kLine + " surf2",
         [](const ACIS::SUBTYPE_OBJECT* subtype) {
             const auto* projection = dynamic_cast<const ACIS::Proj_int_cur*>(subtype);
             ASSERT_NE(projection, nullptr);
             EXPECT_FALSE(projection->onFirstSurface());
             ASSERT_NE(projection->projectedCurve(), nullptr);
         }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        ACIS::File file;
        const ACIS::SUBTYPE_OBJECT* subtype = nullptr;
        ASSERT_NO_THROW(subtype = read<ACIS::SUBTYPE_OBJECT>(file, one.version, "{ " + one.subtype + " }"));
        ASSERT_NE(subtype, nullptr);
        // Every field is the kind's own: none is left as a token.
        EXPECT_TRUE(subtype->tokens().empty());
        one.check(subtype);
        EXPECT_EQ(curveSubtypeOf(satOf(file, one.version)), "{ " + one.subtype + " }") << "written back as read";
        expectSameThroughBinary(file);
    }
}

TEST(AcisIntCurve, AnOldLawWithEqualParametersEndsAPeriodLater)
{
    ACIS::File file;
    const auto* law = read<ACIS::Law_int_cur>(
        file, 400,
        "{ lawintcur nubs 1 periodic 3 0 1 1 1 2 1 0 0 0 1 0 0 0 1 0 0 null_surface null_surface nullbs "
        "nullbs I I 0 0 0 0 0 1 X 0 0 }");
    ASSERT_NE(law, nullptr);
    EXPECT_EQ(law->startParameter(), 0);
    EXPECT_EQ(law->endParameter(), 2);
}

TEST(AcisIntCurve, AProjectionSavedBefore21200FilesItsOwnRangeWhereItsCurveHasNone)
{
    ACIS::File file;
    ASSERT_NE(read<ACIS::Proj_int_cur>(file, 21500, "{ proj_int_cur " + sharedFields(21500) + kLine + " surf2 }"),
              nullptr);
    EXPECT_NE(flat(satOf(file, 20800)).find(kLine + " F 0 F 6 surf2 }"), std::string::npos);
}

/// A helix filed at the version, about the z axis from (1, 0, 0), with the angles, side direction, axis and taper.
std::string helixText(int version, const std::string& angles, const std::string& side = "0 1 0",
                      const std::string& axis = "0 0 1", const std::string& taper = "0")
{
    const std::string word = version >= 21200 ? "helix_int_cur" : "helixintcur";
    std::string text =
        "{ " + word + (version >= 21500 ? " 20900 " : " ") + angles + " 0 0 0 1 0 0 " + side + " " + axis + " " + taper;
    if (version >= 21200)
        text += " 0 0 1 null_surface null_surface nullbs nullbs";
    return text + " }";
}

const std::string kTwoTurns = "F 0 F 12.566370614359172";

TEST(AcisIntCurve, AHelixBuildsItsApproximationOnItsStations)
{
    ACIS::File file;
    const auto* helix = read<ACIS::Helix_int_cur>(file, 21500, helixText(21500, kTwoTurns));
    ASSERT_NE(helix, nullptr);
    EXPECT_TRUE(helix->tokens().empty());
    const PvGeNurbCurve3d* curve = helix->approximation();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->degree(), 3);
    ASSERT_EQ(curve->numControlPoints(), 40);
    EXPECT_EQ(curve->knots().length(), 44);
    // The stations lie on the helix, turning from x towards y and rising one a turn.
    for (int i = 0; i < curve->numControlPoints(); ++i) {
        const double angle = 2 * kTwoPi * i / 39;
        const PvGePoint3d expected(std::cos(angle), std::sin(angle), angle / kTwoPi);
        EXPECT_LT(curve->controlPointAt(i).distanceTo(expected), 1e-12) << i;
    }
    EXPECT_LT(curve->evalPoint(curve->knots().last()).distanceTo(PvGePoint3d(1, 0, 2)), 1e-12);
    EXPECT_NE(curveOf(file).geCurve(), nullptr);
    // Written back in both forms as read.
    EXPECT_EQ(curveSubtypeOf(satOf(file, 21500)), helixText(21500, kTwoTurns));
    expectSameThroughBinary(file);
}

TEST(AcisIntCurve, AHelixHasTwentyStationsATurnAndAtLeastTen)
{
    struct Case {
        double turns;
        int stations;
    };
    for (const Case& one : {Case{0.5, 10}, Case{3.26, 65}, Case{0.1, 10}, Case{1, 20}}) {
        SCOPED_TRACE(one.turns);
        ACIS::File file;
        char angles[64];
        std::snprintf(angles, sizeof angles, "F 0 F %.17g", one.turns * kTwoPi);
        const auto* helix = read<ACIS::Helix_int_cur>(file, 21500, helixText(21500, angles));
        ASSERT_NE(helix, nullptr);
        ASSERT_NE(helix->approximation(), nullptr);
        EXPECT_EQ(helix->approximation()->numControlPoints(), one.stations);
        EXPECT_EQ(helix->approximation()->knots().length(), one.stations + 4);
    }
}

TEST(AcisIntCurve, AHelixTurnsByItsHandednessAndGrowsByItsTaper)
{
    ACIS::File left;
    const auto* helix = read<ACIS::Helix_int_cur>(left, 21500, helixText(21500, kTwoTurns, "0 -1 0"));
    ASSERT_NE(helix, nullptr);
    ASSERT_NE(helix->approximation(), nullptr);
    // Clockwise about the axis, seen from its end.
    EXPECT_LT(helix->approximation()->controlPointAt(1).y, 0);

    // A taper of one doubles the radius each turn; an axis of length 3 rises 3 a turn.
    ACIS::File tapered;
    helix =
        read<ACIS::Helix_int_cur>(tapered, 21500, helixText(21500, "F 0 F 6.283185307179586", "0 1 0", "0 0 3", "1"));
    ASSERT_NE(helix, nullptr);
    ASSERT_NE(helix->approximation(), nullptr);
    const PvGePoint3d end = helix->approximation()->controlPointAt(19);
    EXPECT_LT(end.distanceTo(PvGePoint3d(2, 0, 3)), 1e-12);

    // No radius: no approximation, and the helix still writes back.
    ACIS::File flat;
    const std::string none = "{ helix_int_cur 20900 F 0 F 1 0 0 0 0 0 0 0 1 0 0 0 1 0 0 0 1 null_surface "
                             "null_surface nullbs nullbs }";
    helix = read<ACIS::Helix_int_cur>(flat, 21500, none);
    ASSERT_NE(helix, nullptr);
    EXPECT_EQ(helix->approximation(), nullptr);
    EXPECT_EQ(curveOf(flat).geCurve(), nullptr);
    EXPECT_NO_THROW(satOf(flat, 21500));
}

TEST(AcisIntCurve, AHelixFilesItsFieldsByVersionAndIsItsLawBefore20800)
{
    ACIS::File file;
    const auto* helix = read<ACIS::Helix_int_cur>(
        file, 20800, helixText(20800, "F 0 F 6.283185307179586", "0 1 0", "0 0 6.283185307179586"));
    ASSERT_NE(helix, nullptr);
    EXPECT_EQ(helix->surface(0), nullptr);
    EXPECT_EQ(helix->unitAxis(), PvGeVector3d(0, 0, 1));
    EXPECT_EQ(helix->formatVersion(), ACIS::Helix_int_cur::kOwnFormatVersion);
    EXPECT_NE(flat(satOf(file, 21200))
                  .find("{ helix_int_cur F 0 F 6.2831853071795862 0 0 0 1 0 0 0 1 0 0 0 "
                        "6.2831853071795862 0 0 0 1 null_surface null_surface nullbs nullbs }"),
              std::string::npos);
    EXPECT_NE(flat(satOf(file, 20800)).find("{ helixintcur F 0 "), std::string::npos);

    // Before 20800 it is the law of its points, with no approximation but before version 500.
    const std::string expression = "(VEC(1.000000,0.000000,0.000000)*COS(X)+VEC(0.000000,1.000000,0.000000)*SIN(X))*"
                                   "(1+X*0.000000)+X*VEC(0.000000,0.000000,1.000000)+VEC(0.000000,0.000000,0.000000)";
    const std::string law = "@" + std::to_string(expression.size()) + " " + expression;
    const std::string older = flat(satOf(file, 1100));
    EXPECT_NE(older.find("{ lawintcur none F 0 F 6.2831853071795862 OPEN null_surface null_surface nullbs nullbs I I "
                         "0 0 0 " +
                         law + " 0 0 }"),
              std::string::npos)
        << older;
    for (const int version : {1100, 400}) {
        SCOPED_TRACE(version);
        ACIS::File again;
        ASSERT_NO_THROW(again.read(file.write(ACIS::TypeVersion::kSab | version)));
        const auto* asLaw = dynamic_cast<const ACIS::Law_int_cur*>(curveOf(again).subtype());
        ASSERT_NE(asLaw, nullptr);
        EXPECT_EQ(asLaw->law().expression(), expression);
        EXPECT_EQ(asLaw->endParameter(), kTwoPi);
        EXPECT_EQ(asLaw->approximation() != nullptr, version < 500);
    }
}

TEST(AcisIntCurve, RefusesDamagedCurvesInBoundedTime)
{
    struct Case {
        const char* what;
        int version;
        std::string subtype;
        ACIS::ErrorCode code;
    };
    std::string nested;
    for (int i = 0; i < 100'000; ++i)
        nested += "{ offsetintcur " + sharedFields(700) + "intcurve forward ";
    const Case cases[] = {
        {"a further-law count of 2^31 - 1", 21500,
         "{ law_int_cur " + sharedFields(21500) + "@1 X 0 2147483647 @1 X 0 }", ACIS::ErrorCode::Malformed},
        {"a base curve of no known word", 700, "{ offsetintcur " + sharedFields(700) + "spiral 0 0 0 }",
         ACIS::ErrorCode::Invalid},
        {"a subset's extension of no known word", 700,
         "{ subsetintcur " + sharedFields(700) + "sideways " + kLine + " }", ACIS::ErrorCode::Malformed},
        {"a projection's side of no known word", 21500, "{ proj_int_cur " + sharedFields(21500) + kLine + " surf3 }",
         ACIS::ErrorCode::Malformed},
        {"offsets nested 100,000 deep", 700, nested, ACIS::ErrorCode::Malformed},
        {"a helix cut short", 21500, "{ helix_int_cur 20900 F 0 F 1 0 0 }", ACIS::ErrorCode::Malformed},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const auto start = std::chrono::steady_clock::now();
        ACIS::File file;
        try {
            read<ACIS::SUBTYPE_OBJECT>(file, one.version, one.subtype);
            ADD_FAILURE() << "read without an error";
        } catch (const ACIS::ABException& error) {
            EXPECT_EQ(error.code(), one.code);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // A helix of more turns than it can build stations for, or of a negative further-law count, reads.
    ACIS::File file;
    const auto* helix = read<ACIS::Helix_int_cur>(file, 21500, helixText(21500, "F 0 F 1e300"));
    ASSERT_NE(helix, nullptr);
    EXPECT_EQ(helix->approximation(), nullptr);
    const auto* law = read<ACIS::Law_int_cur>(file, 21500, "{ law_int_cur " + sharedFields(21500) + "@1 X 0 -4 }");
    ASSERT_NE(law, nullptr);
    EXPECT_EQ(law->furtherLawCount(), 0u);
}

} // namespace
