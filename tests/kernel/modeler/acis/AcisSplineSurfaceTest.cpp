#include "kernel/modeler/acis/AcisSplineSurface.h"
#include "kernel/modeler/acis/AcisBlendSurface.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/surfaces/PvGeExternalBoundedSurface.h"
#include "kernel/geometry/surfaces/PvGePointOnSurface.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisSurfaceAdaptor.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "tests/kernel/modeler/acis/AcisText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>

namespace {

using AcisText::flat;
using AcisText::satOf;

constexpr double kPi = std::numbers::pi;
const PvGeTolerance kTolerance(1e-9, 1e-9);

using Bytes = std::vector<std::uint8_t>;

/// A model of one spline-surface record whose subtype is given, in SAT at the version.
std::string modelText(int version, const std::string& subtype)
{
    // Before version 200 the header has no texts, and logicals are numbers; before 106 the ranges are not filed.
    const std::string texts = version >= 700 ? "@4 test @12 ACIS 7.00 NT @4 date\n" : "4 test 12 ACIS 7.00 NT 4 date\n";
    const std::string header = version >= 200 ? texts + "1 1e-06 1e-10\n" : "";
    const std::string history = version >= 700 ? " -1 $-1" : "";
    const std::string sense = version >= 200 ? " forward " : " 0 ";
    const std::string ranges = version >= 200 ? " I I I I" : version >= 106 ? " 0 0 0 0" : "";
    return std::to_string(version) + " 0 1 0\n" + header + "spline-surface $-1" + history + sense + subtype + ranges +
           " #\nEnd-of-ACIS-data\n";
}

const ACIS::Spline& splineOf(const ACIS::File& file)
{
    // After the header record that every model has.
    return dynamic_cast<const ACIS::Spline&>(*file.recordAt(1));
}

const ACIS::SplineSurfaceSubtype* read(ACIS::File& file, int version, const std::string& subtype)
{
    const std::string text = modelText(version, subtype);
    file.read({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return dynamic_cast<const ACIS::SplineSurfaceSubtype*>(splineOf(file).subtype());
}

template <class Kind>
bool isKind(const ACIS::SUBTYPE_OBJECT* subtype)
{
    return dynamic_cast<const Kind*>(subtype) != nullptr;
}

/// A bilinear patch over the unit square whose corner (1, 1) is raised to 1, as an exact surface files it at 700.
constexpr std::string_view kPatch = "{ exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 "
                                    "0 0 0 1 0 0 0 1 0 1 1 1 0 0 0 0 0 0 0 F 0 F 1 F 0 F 1 }";
/// The fields of the base of a kind whose approximation the file does not keep, over the unit square.
constexpr std::string_view kNoApproximation = "none F 0 F 1 F 0 F 1 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
/// The base of a kind that keeps its approximation whole: a bilinear patch over u in [2, 5] and v in [0, 1].
constexpr std::string_view kStoredPatch = "full nubs 1 1 open open none none 2 2 2 1 5 1 0 1 1 1 "
                                          "0 0 0 1 0 0 0 1 0 1 1 1 0 0 0 0 0 0 0";
/// The fields of a sweep of the first form before its laws and base, as filed from version 500 to 21199.
constexpr std::string_view kSweepFields = "normal straight 0 0 0 1 0 0 I I straight 0 0 0 0 1 0 I I angled 0 0 1 "
                                          "0 0 0 1 0 0 0 1 0 0 0 1 0 1 0 1 0 1";
constexpr std::string_view kNullLaws = "@8 null_law @8 null_law @8 null_law";
/// Section curves of a net or loft, as filed at 21500: sections with values, and one with a table of kind 213.
constexpr std::string_view kSectionCurve = "1 1 straight 0 0 0 1 0 0 I I null_surface nullbs F 211 1 2 1 0 0 1 F "
                                           "straight 0 0 0 1 0 0 I I 1 nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 7";
constexpr std::string_view kTableSectionCurve =
    "1 1 straight 0 0 0 0 1 0 I I null_surface nullbs T 213 1 0 1 2 3 4 T null_curve 0 3";
/// A section curve as filed at 21200: no surface, logical or long, and the surface flag a number.
constexpr std::string_view kSectionCurve21200 =
    "1 straight 0 0 0 1 0 0 I I 211 1 2 1 0 0 1 0 straight 0 0 0 1 0 0 I I 0";
constexpr std::string_view kFourNullLaws = "@8 null_law @8 null_law @8 null_law @8 null_law";
/// The two supports of a blend, the planes z = 0 and y = 0, as filed before 21200, and its spine along x.
constexpr std::string_view kBlendSupports =
    "@11 blendsupsur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve nullbs 0 0 0 "
    "@11 blendsupsur plane 0 0 0 0 1 0 1 0 0 forward_v I I I I null_curve nullbs 0 0 0 straight 0 0.5 0.5 1 0 0 "
    "F 0 F 3";
/// The same as filed before version 700, whose strings have no tag.
std::string untaggedBlendSupports()
{
    std::string supports(kBlendSupports);
    for (std::size_t at = supports.find("@11 "); at != std::string::npos; at = supports.find("@11 "))
        supports.erase(at, 1);
    return supports;
}
/// A spline surface of the flat unit square in z = 0, as a surface definition nested in a subtype at 700.
constexpr std::string_view kFlatSquare =
    "spline forward { exactsur full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 "
    "1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0 F 0 F 1 F 0 F 1 } I I I I";
/// A sweep of the later form at version 21500, in a plane, its base left to follow.
constexpr std::string_view kPlanarSweep =
    "{ sweep_sur 21201 not_on 3 straight 0 0 0 1 0 0 I I F 0 F 1 is_planar 0 0 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 4 "
    "no_z straight 0 0 0 0 1 0 I I I I 0.5 has_scale has_rail straight 0 0 0 0 0 1 I I F 0 F 2 5 6 1 2 3 4 5 6 "
    "periodic no_x_scaling yes_y_scaling ";

TEST(AcisSplineSurface, EachKindReadsItsFieldsAndWritesThemBackInBothForms)
{
    struct Case {
        const char* what;
        int version;
        std::string subtype;
        bool (*isKind)(const ACIS::SUBTYPE_OBJECT*);
    };
    const std::string none(kNoApproximation);
    const Case cases[] = {
        {"exact", 700, std::string(kPatch), isKind<ACIS::Exact_spl_sur>},
        {"exact, long word, flag and extension", 21500,
         "{ exact_spl_sur 21500 full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 1 0 0 0 0 "
         "0 0 0 T F 0 F 1 F 0 F 1 EXTENDED_G1 }",
         isKind<ACIS::Exact_spl_sur>},
        {"rotation", 700, "{ rotsur straight 1 0 0 0 0 1 I I 0 0 0 0 0 1 " + none + " }", isKind<ACIS::Rot_spl_sur>},
        {"rotation, old form", 400, "{ rotsur straight 1 0 0 0 0 1 I I 0 0 0 0 0 1 F 0 F 1 F 0 F 3 0 0 0 0 0 0 }",
         isKind<ACIS::Rot_spl_sur>},
        {"rotation with its trailing flag", 21500,
         "{ rot_spl_sur 20900 straight 1 0 0 0 0 1 I I 0 0 0 0 0 1 " + none + " T }", isKind<ACIS::Rot_spl_sur>},
        {"sum", 700, "{ sumsur straight 0 0 0 1 0 0 I I ellipse 0 0 5 0 0 1 1 0 0 1 I I 0 0 0 " + none + " }",
         isKind<ACIS::Sum_spl_sur>},
        {"sum, old form", 400,
         "{ sumsur straight 0 0 0 1 0 0 I I ellipse 0 0 5 0 0 1 1 0 0 1 I I 0 0 0 F 0 F 1 F 0 F 3 0 0 0 0 0 0 }",
         isKind<ACIS::Sum_spl_sur>},
        {"part of a surface, in capitals", 700,
         "{ SUBSUR F 0 F 1 F 0 F 1 spline forward " + std::string(kPatch) + " I I I I }", isKind<ACIS::Sub_spl_sur>},
        {"tube", 700, "{ tubesur " + none + " 0.5 straight 0 0 0 0 0 1 I I }", isKind<ACIS::Tube_spl_sur>},
        {"tube, long word", 21200, "{ tube_spl_sur 20900 " + none + " 0.5 straight 0 0 0 0 0 1 I I }",
         isKind<ACIS::Tube_spl_sur>},
        {"pipe", 700, "{ pipesur -0.5 straight 0 0 0 0 0 1 F 0 F 3 straight 1 0 0 0 0 1 I I F -3 F 3 " + none + " }",
         isKind<ACIS::Pipe_spl_sur>},
        {"pipe, old form", 400,
         "{ pipesur 0.5 straight 0 0 0 0 0 1 F 0 F 3 straight 1 0 0 0 0 1 I I F -3 F 3 0 0 0 0 0 0 }",
         isKind<ACIS::Pipe_spl_sur>},
        {"vertex blend of no boundary", 700, "{ vertexblendsur 0 7 0.001 }", isKind<ACIS::Vbl_spl_sur>},
        {"vertex blend of every kind of boundary", 700,
         "{ vertexblendsur 4 "
         "circle non_cross 0 0 1 non_smooth smooth 0.5 straight 0 0 0 1 0 0 I I torus 1 2 3 0.25 0.75 forward "
         "plane cross 1 0 0 smooth smooth 1 0 0 1 2 3 straight 0 0 0 0 1 0 I I "
         "pcurve non_cross 0 1 0 non_smooth non_smooth 2 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I "
         "nubs 1 open 2 0 1 1 1 0 0 1 1 reversed 0.5 "
         "deg non_cross 0 0 0 non_smooth non_smooth 3 1 0 0 0 1 0 0 0 1 "
         "7 0.001 }",
         isKind<ACIS::Vbl_spl_sur>},
        {"vertex blend of version 106, short circle", 106,
         "{ vertexblendsur 1 2 0 0 0 1 0 0 0.5 straight 0 0 0 1 0 0 0 0 1 1 2 3 0.25 0.75 4 7 0.001 }",
         isKind<ACIS::Vbl_spl_sur>},
        {"vertex blend of version 105, digit words", 105,
         "{ vertexblendsur 2 3 0.5 1 0 0 0 1 0 0 0 1 2 0.5 straight 0 0 0 1 0 0 1 0.25 0.75 0 7 0.001 }",
         isKind<ACIS::Vbl_spl_sur>},
        {"sweep", 700,
         "{ sweepsur " + std::string(kSweepFields) + " " + std::string(kNullLaws) + " " + std::string(kStoredPatch) +
             " }",
         isKind<ACIS::Sweep_spl_sur>},
        {"sweep, long word, second direction, a law and the trailing flag", 21500,
         "{ sweep_spl_sur 20900 normal straight 0 0 0 1 0 0 I I straight 0 0 0 0 1 0 I I angled 0 0 1 1 0 0 0 0 0 "
         "1 0 0 0 1 0 0 0 1 0 1 0 1 0 1 @10 TRANS(x)+1 1 @5 TRANS 1 0 0 0 1 0 0 0 1 5 6 7 2 rotate no_reflect "
         "no_shear @8 null_law @8 null_law " +
             std::string(kStoredPatch) + " T }",
         isKind<ACIS::Sweep_spl_sur>},
        {"sweep of the later form, in a plane", 21500, std::string(kPlanarSweep) + std::string(kStoredPatch) + " F }",
         isKind<ACIS::Sweep_sur>},
        {"sweep of the later form, out of a plane, unapproximated", 21200,
         "{ sweep_sur 21201 on_xy 0 straight 0 0 0 1 0 0 I I I I not_planar 0 has_z straight 0 0 0 0 1 0 I I I I 0 "
         "no_scale no_rail straight 0 0 0 0 0 1 I I I I 0 0 0 0 0 0 0 0 no_x_scaling no_y_scaling " +
             none + " }",
         isKind<ACIS::Sweep_sur>},
        {"net", 700,
         "{ netsur 1 0.5 straight 0 0 0 1 0 0 I I 1 0.25 straight 0 0 0 0 1 0 I I 0.1 0.2 " +
             std::string(kFourNullLaws) + " " + std::string(kStoredPatch) + " }",
         isKind<ACIS::Net_spl_sur>},
        {"net whose V curve files its surface", 20800,
         "{ netsur 1 0.5 straight 0 0 0 1 0 0 I I 1 0.25 straight 0 0 0 0 1 0 I I plane 0 0 0 0 0 1 1 0 0 "
         "forward_v I I I I 0.1 0.2 " +
             std::string(kFourNullLaws) + " " + std::string(kStoredPatch) + " }",
         isKind<ACIS::Net_spl_sur>},
        {"net of the later form", 21500,
         "{ net_spl_sur 20900 1 0.5 " + std::string(kSectionCurve) + " 1 0.25 " + std::string(kTableSectionCurve) +
             " 0.1 0.2 5 6 2 1 2 3 " + std::string(kFourNullLaws) + " " + std::string(kStoredPatch) + " F }",
         isKind<ACIS::Net_spl_sur>},
        {"net of no U curve", 700,
         "{ netsur 0 1 0.25 straight 0 0 0 0 1 0 I I " + std::string(kFourNullLaws) + " " + none + " }",
         isKind<ACIS::Net_spl_sur>},
        {"loft of one list", 21600,
         "{ loft_spl_sur 21201 1 0.5 " + std::string(kSectionCurve) + " 0 F 0 F 1 I I T F T F 4 9 " +
             std::string(kStoredPatch) + " T }",
         isKind<ACIS::Loft_spl_sur>},
        {"loft of two lists", 21500,
         "{ loft_spl_sur 21201 1 0.5 " + std::string(kSectionCurve) + " 2 0 " + std::string(kSectionCurve) + " 1 " +
             std::string(kTableSectionCurve) + " I I I I F F F F 4 " + std::string(kStoredPatch) + " F }",
         isKind<ACIS::Loft_spl_sur>},
        {"closed loft ending in a spline", 21500,
         "{ cl_loft_spl_sur 21201 " + std::string(kStoredPatch) + " T " + std::string(kSectionCurve) + " 1 " +
             std::string(kTableSectionCurve) + " 0.5 F T 3 T F 1 nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 F 0 F 1 }",
         isKind<ACIS::Cl_loft_spl_sur>},
        {"loft of sections of one curve each, as an exact surface", 700,
         "{ loft_spl_sur 1 0.5 straight 0 0 0 1 0 0 I I 0 I I I I F F F F 4 " + std::string(kStoredPatch) + " }",
         isKind<ACIS::Loft_spl_sur>},
        {"closed loft of sections of one curve each, as an exact surface", 700,
         "{ cl_loft_spl_sur " + std::string(kStoredPatch) +
             " straight 0 0 0 1 0 0 I I 1 straight 0 0 0 0 1 0 I I 0.5 F T 1 nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 F 0 F 1 "
             "}",
         isKind<ACIS::Cl_loft_spl_sur>},
        {"blend of one radius", 700,
         "{ rbblnsur " + std::string(kBlendSupports) +
             " -0.5 0.5 single_radius FIXED_WIDTH uncalibrated 1 2 3 circular F 0 F 1 F 0 F 3 0 1 2 0 " +
             std::string(kStoredPatch) + " }",
         isKind<ACIS::Blend_spl_sur>},
        {"blend of two radii and a rounded chamfer, long words", 21500,
         "{ rb_blend_spl_sur 20900 @21 blend_support_surface plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve "
         "nullbs 0 0 0 nullbs 4 nullbs @24 blend_support_zero_curve null_surface straight 0 0 0 1 0 0 I I nullbs 1 2 "
         "3 nullbs 0 nullbs straight 0 0.5 0.5 1 0 0 I I 0.5 0.5 two_radii two_ends calibrated 1 2 3 4 elliptical 1 "
         "2 3 4 5 6 left rounded_chamfer radius functional uncalibrated 1 1 nullbs I I I I 0 1 2 0 " +
             std::string(kStoredPatch) + " T 1 2 3 }",
         isKind<ACIS::Blend_spl_sur>},
        {"blend of thumb weights", 700,
         "{ rbblnsur " + std::string(kBlendSupports) +
             " 0.5 0.5 one_radius var_radius uncalibrated 1 1 thumbweights 0.25 0.75 I I I I 0 1 2 0 " + none + " }",
         isKind<ACIS::Blend_spl_sur>},
        {"blend of the old form", 400,
         "{ rbblnsur " + untaggedBlendSupports() + " 0.5 0.5 no_radius F 0 F 1 F 0 F 1 F 0 F 3 1 0 F 0 F 3 0 1 2 0 }",
         isKind<ACIS::Blend_spl_sur>},
        {"offset", 700, "{ offsur " + std::string(kFlatSquare) + " 0.5 forward reversed " + none + " }",
         isKind<ACIS::Off_spl_sur>},
        {"offset with its flags, long word", 21600,
         "{ off_spl_sur 20900 spline forward { exact_spl_sur 20900 full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 "
         "1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0 F F 0 F 1 F 0 F 1 UNEXTENDED } I I I I -0.5 reversed forward T F " +
             none + " T }",
         isKind<ACIS::Off_spl_sur>},
        {"straight sweep", 21200, "{ cyl_spl_sur 21201 straight 0 0 0 1 0 0 I I 0 0 1 0 0 0 " + none + " }",
         isKind<ACIS::Cyl_sur>},
        {"closed loft ending in a vector", 21200,
         "{ cl_loft_spl_sur 21201 " + none + " " + std::string(kSectionCurve21200) + " 0 F F 0 0 0 1 I I }",
         isKind<ACIS::Cl_loft_spl_sur>},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        ACIS::File file;
        const ACIS::SplineSurfaceSubtype* subtype = nullptr;
        ASSERT_NO_THROW(subtype = read(file, one.version, one.subtype));
        ASSERT_TRUE(one.isKind(subtype));
        // Every field is the kind's own: none is left as a token.
        EXPECT_TRUE(subtype->tokens().empty());
        const std::string text = satOf(file);
        ACIS::File binary;
        ASSERT_NO_THROW(binary.read(file.write(ACIS::TypeVersion::kSab | file.version())));
        EXPECT_EQ(satOf(binary), text);
    }
}

TEST(AcisSplineSurface, FormatVersionExtensionAndTrailingFlagFollowTheFileVersion)
{
    ACIS::File old;
    const auto* exact = dynamic_cast<const ACIS::Exact_spl_sur*>(read(old, 700, std::string(kPatch)));
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(exact->formatVersion(), 20900);
    EXPECT_EQ(exact->extension(), ACIS::Exact_spl_sur::Extension::Unextended);
    // Written at 21500 the exact surface gains its format version, flag and extension, and reads back.
    const std::string later = satOf(old, 21500);
    EXPECT_NE(later.find("{ exact_spl_sur 20900 full"), std::string::npos);
    EXPECT_NE(later.find("F F 0 F 1 F 0 F 1 UNEXTENDED }"), std::string::npos);
    ACIS::File again;
    ASSERT_NO_THROW(again.read(old.write(ACIS::TypeVersion::kSat | 21500)));

    ACIS::File rotation;
    const auto* rot =
        read(rotation, 21500,
             "{ rot_spl_sur 21400 straight 1 0 0 0 0 1 I I 0 0 0 0 0 1 " + std::string(kNoApproximation) + " T }");
    EXPECT_EQ(rot->formatVersion(), 21400);
    EXPECT_TRUE(rot->trailingFlag());
    // Below 21200 the short word, no format version, no flag.
    const std::string older = satOf(rotation, 21100);
    EXPECT_NE(older.find("{ rotsur "), std::string::npos);
    EXPECT_EQ(older.find("21400"), std::string::npos);
    EXPECT_EQ(older.find(" T }"), std::string::npos);
    EXPECT_NE(satOf(rotation, 21200).find("{ rot_spl_sur 21400"), std::string::npos);
    // A tube is "tubesur" at every version.
    ACIS::File tube;
    read(tube, 21200, "{ tube_spl_sur 20900 " + std::string(kNoApproximation) + " 0.5 straight 0 0 0 0 0 1 I I }");
    EXPECT_NE(satOf(tube).find("{ tubesur 20900"), std::string::npos);
}

TEST(AcisSplineSurface, SweepsFileTheirFieldsByVersionAndAreExactSurfacesBeforeTheirWords)
{
    ACIS::File file;
    const auto* sweep = dynamic_cast<const ACIS::Sweep_spl_sur*>(read(file, 700,
                                                                      "{ sweepsur " + std::string(kSweepFields) + " " +
                                                                          std::string(kNullLaws) + " " +
                                                                          std::string(kStoredPatch) + " }"));
    ASSERT_NE(sweep, nullptr);
    // From version 500 the u range is the stored approximation's.
    EXPECT_EQ(sweep->uPair().lowerBound(), 2);
    EXPECT_EQ(sweep->uPair().upperBound(), 5);
    EXPECT_TRUE(sweep->normal(0));
    EXPECT_FALSE(sweep->normal(1));
    EXPECT_EQ(sweep->law(1).expression(), "null_law");
    ASSERT_NE(sweep->curve(1), nullptr);
    // The second direction is filed from 21200 only.
    EXPECT_EQ(satOf(file, 21100).find("{ sweepsur 0 0 1 0 0 0"), std::string::npos);
    EXPECT_NE(satOf(file, 21200).find("{ sweep_spl_sur 20900 normal"), std::string::npos);
    EXPECT_NE(flat(satOf(file, 21200)).find("angled 0 0 1 0 0 0 0 0 0 1 0 0"), std::string::npos);
    // Below version 400 it is its approximation as an exact surface, and reads back as one.
    for (const std::uint32_t version : {201u, 300u}) {
        SCOPED_TRACE(version);
        const std::string older = satOf(file, version);
        EXPECT_NE(older.find("{ exactsur nubs 1 1"), std::string::npos);
        ACIS::File again;
        ASSERT_NO_THROW(again.read(file.write(ACIS::TypeVersion::kSat | version)));
        EXPECT_TRUE(isKind<ACIS::Exact_spl_sur>(splineOf(again).subtype()));
    }
    // Written at 400 it keeps its u range and its laws, and reads back the same.
    ACIS::File at400;
    ASSERT_NO_THROW(at400.read(file.write(ACIS::TypeVersion::kSat | 400)));
    const auto* old = dynamic_cast<const ACIS::Sweep_spl_sur*>(splineOf(at400).subtype());
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->uPair().upperBound(), 5);
    EXPECT_EQ(satOf(at400), satOf(file, 400));

    // Before version 202 the laws are not filed and take their defaults.
    ACIS::File early;
    const auto* defaults = dynamic_cast<const ACIS::Sweep_spl_sur*>(
        read(early, 201,
             "{ sweepsur normal straight 0 0 0 1 0 0 I I straight 0 0 0 0 1 0 I I angled 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 "
             "-1 3 0 1 0 1 0 1 nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 1 0 }"));
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->uPair().lowerBound(), -1);
    EXPECT_EQ(defaults->uPair().upperBound(), 3);
    EXPECT_EQ(defaults->law(0).expression(), "VEC(0,0,0)");
    EXPECT_EQ(defaults->law(1).expression(), "0");
    EXPECT_EQ(defaults->law(2).expression(), "VEC(1,1,1)");
    // Written at 700 the defaults are filed as laws.
    EXPECT_NE(flat(satOf(early, 700)).find("0 1 0 1 @10 VEC(0,0,0) 0 @1 0 0 @10 VEC(1,1,1) 0 full"), std::string::npos);
}

TEST(AcisSplineSurface, ASweepOfTheLaterFormReadsItsWordsAndIsAnExactSurfaceBefore21200)
{
    ACIS::File planar;
    const auto* sweep = dynamic_cast<const ACIS::Sweep_sur*>(
        read(planar, 21500, std::string(kPlanarSweep) + std::string(kStoredPatch) + " T }"));
    ASSERT_NE(sweep, nullptr);
    EXPECT_TRUE(sweep->planar());
    EXPECT_EQ(sweep->planeNormal(), PvGeVector3d(0, 0, 1));
    EXPECT_TRUE(sweep->noZ());
    EXPECT_FALSE(sweep->noRail());
    EXPECT_TRUE(sweep->periodic());
    EXPECT_TRUE(sweep->trailingFlag());
    EXPECT_EQ(sweep->formatVersion(), 21201);
    ASSERT_NE(sweep->curve(2), nullptr);
    EXPECT_NE(sweep->approximation(), nullptr);
    // At 21200 it files neither its second frame nor its periodic flag; before, it is an exact surface.
    const std::string at21200 = flat(satOf(planar, 21200));
    EXPECT_NE(at21200.find("0 0 1 4 no_z"), std::string::npos);
    EXPECT_NE(at21200.find("6 no_x_scaling"), std::string::npos);
    EXPECT_NE(satOf(planar, 21100).find("{ exactsur full nubs"), std::string::npos);
    ACIS::File exact;
    ASSERT_NO_THROW(exact.read(planar.write(ACIS::TypeVersion::kSat | 20800)));
    EXPECT_TRUE(isKind<ACIS::Exact_spl_sur>(splineOf(exact).subtype()));

    // Out of a plane the plane is not filed and stays zero; "no_rail" is true.
    ACIS::File other;
    const auto* free = dynamic_cast<const ACIS::Sweep_sur*>(
        read(other, 21200,
             "{ sweep_sur 21201 on_xy 0 straight 0 0 0 1 0 0 I I I I not_planar 0 has_z straight 0 0 0 0 1 0 I I "
             "I I 0 no_scale no_rail straight 0 0 0 0 0 1 I I I I 0 0 0 0 0 0 0 0 no_x_scaling no_y_scaling " +
                 std::string(kNoApproximation) + " }"));
    ASSERT_NE(free, nullptr);
    EXPECT_FALSE(free->planar());
    EXPECT_EQ(free->planeNormal(), PvGeVector3d(0, 0, 0));
    EXPECT_TRUE(free->noRail());
    EXPECT_FALSE(free->noZ());
    // Without a stored approximation it has no exact form.
    try {
        other.write(ACIS::TypeVersion::kSat | 21100);
        ADD_FAILURE() << "written without an approximation";
    } catch (const ACIS::ABException& error) {
        EXPECT_EQ(error.code(), ACIS::ErrorCode::Invalid);
    }
}

TEST(AcisSplineSurface, NetsAndLoftsFileTheirSectionsByVersion)
{
    ACIS::File old;
    const auto* net = dynamic_cast<const ACIS::Net_spl_sur*>(
        read(old, 700,
             "{ netsur 1 0.5 straight 0 0 0 1 0 0 I I 1 0.25 straight 0 0 0 0 1 0 I I 0.1 0.2 " +
                 std::string(kFourNullLaws) + " " + std::string(kStoredPatch) + " }"));
    ASSERT_NE(net, nullptr);
    // Before 21200 a section curve is one section; the crossing pairs are filed second member first.
    ASSERT_EQ(net->curveCount(0), 1u);
    EXPECT_EQ(net->curveAt(1, 0).parameter, 0.25);
    EXPECT_EQ(net->curveAt(0, 0).curve.sectionCount(), 1u);
    EXPECT_EQ(net->curveAt(0, 0).curve.sectionAt(0).kind(), ACIS::NetSkinSection::kDefaultKind);
    ASSERT_NE(net->curveAt(0, 0).curve.curve(), nullptr);
    EXPECT_NE(net->curveAt(0, 0).curve.sectionAt(0).surface(), nullptr);
    ASSERT_EQ(net->crossings().size(), 1u);
    EXPECT_EQ(net->crossings()[0], std::make_pair(0.2, 0.1));
    EXPECT_NE(satOf(old, 21200).find("{ net_spl_sur 20900"), std::string::npos);
    // Before 700 the laws are not filed and are null.
    ACIS::File older;
    ASSERT_NO_THROW(older.read(old.write(ACIS::TypeVersion::kSat | 600)));
    EXPECT_EQ(flat(satOf(older)).find("null_law"), std::string::npos);
    const auto* net600 = dynamic_cast<const ACIS::Net_spl_sur*>(splineOf(older).subtype());
    ASSERT_NE(net600, nullptr);
    EXPECT_EQ(net600->law(3).expression(), "null_law");

    // A section of kind 213 is one of 212 before 21500; its table of 2 (b + 2) a numbers follows.
    ACIS::File later;
    const auto* loft =
        dynamic_cast<const ACIS::Loft_spl_sur*>(read(later, 21500,
                                                     "{ loft_spl_sur 21201 1 0.5 " + std::string(kTableSectionCurve) +
                                                         " 0 I I I I F F F F 4 " + std::string(kStoredPatch) + " F }"));
    ASSERT_NE(loft, nullptr);
    const ACIS::NetSkinSection& section = loft->sectionAt(0, 0).curve.sectionAt(0);
    EXPECT_EQ(section.kind(), ACIS::NetSkinSection::kLaterTableKind);
    EXPECT_EQ(section.table(), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(loft->sectionCount(1), 0u);
    ACIS::File at21200;
    ASSERT_NO_THROW(at21200.read(later.write(ACIS::TypeVersion::kSat | 21200)));
    const auto* loft21200 = dynamic_cast<const ACIS::Loft_spl_sur*>(splineOf(at21200).subtype());
    ASSERT_NE(loft21200, nullptr);
    EXPECT_EQ(loft21200->sectionAt(0, 0).curve.sectionAt(0).kind(), ACIS::NetSkinSection::kTableKind);
    // Before 21200 lofts are exact surfaces; nets keep their word.
    EXPECT_NE(satOf(later, 20800).find("{ exactsur full nubs"), std::string::npos);
    ACIS::File exact;
    ASSERT_NO_THROW(exact.read(later.write(ACIS::TypeVersion::kSat | 20800)));
    EXPECT_TRUE(isKind<ACIS::Exact_spl_sur>(splineOf(exact).subtype()));

    // A section's discarded numbers are written as its curve's range: its length and lower bound.
    ACIS::File ranged;
    read(ranged, 21500,
         "{ loft_spl_sur 21201 1 0.5 1 1 straight 0 0 0 1 0 0 F 2 F 5 null_surface nullbs F 211 1 2 -7 -7 0 1 F "
         "null_curve 0 7 0 I I I I F F F F 4 " +
             std::string(kStoredPatch) + " F }");
    EXPECT_NE(flat(satOf(ranged)).find("211 1 2 3 2 0 1 F"), std::string::npos);
}

TEST(AcisSplineSurface, ABlendKeepsItsOffsetsAndRadiiAndFillsItsOldRanges)
{
    ACIS::File file;
    const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(
        read(file, 600,
             "{ rbblnsur " + untaggedBlendSupports() +
                 " -0.5 0.5 single_radius fixed_width uncalibrated 1 2 3 circular I I I I 0 1 2 0 summary 2 -1 4 2 "
                 "0 2 1e-06 CLOSED OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }"));
    ASSERT_NE(blend, nullptr);
    // The offset is kept as filed, its support takes its size.
    EXPECT_EQ(blend->offset(0), -0.5);
    EXPECT_EQ(blend->support(0)->distance(), 0.5);
    EXPECT_EQ(blend->support(0)->kind(), ACIS::BlendSupport::Kind::Surface);
    ASSERT_NE(blend->radius(0), nullptr);
    EXPECT_EQ(blend->radius(1), nullptr);
    // A summary gives the ranges; the forms the closures.
    EXPECT_EQ(blend->uRange().lowerBound(), -1);
    EXPECT_EQ(blend->uRange().upperBound(), 4);
    EXPECT_EQ(blend->vRange().upperBound(), 2);
    EXPECT_TRUE(blend->closed(0));
    EXPECT_FALSE(blend->closed(1));
    // "single_radius" is the word of one radius; supports take their long words from 21200.
    EXPECT_NE(satOf(file, 21200).find("@21 blend_support_surface"), std::string::npos);
    EXPECT_NE(flat(satOf(file)).find("0.5 single_radius fixed_width"), std::string::npos);

    // Written at 400, a blend whose second interval and v range are unbounded takes the spine's range in both,
    // and its u range from the blend's interval.
    ACIS::File open;
    read(open, 700,
         "{ rbblnsur " + std::string(kBlendSupports) + " 0.5 0.5 no_radius F 0 F 1 I I 0 1 2 0 " +
             "none I I I I OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
    EXPECT_NE(flat(satOf(open, 400)).find("no_radius F 0 F 1 F 0 F 1 F 0 F 3 0 0 F 0 F 3 0 1 2 0 }"),
              std::string::npos);
}

TEST(AcisSplineSurface, ARollingBallBlendBetweenTwoPlanesFitsTheBallAlongItsSpine)
{
    ACIS::File file;
    const auto* blend = read(file, 700,
                             "{ rbblnsur " + std::string(kBlendSupports) +
                                 " 0.5 0.5 no_radius F 0 F 1 F 0 F 3 0 1 2 0 " + std::string(kNoApproximation) + " }");
    ASSERT_NE(blend, nullptr);
    const PvGeNurbSurface* surface = blend->approximation();
    ASSERT_NE(surface, nullptr);
    // Every point lies on the ball of the radius about the spine.
    const PvGeSurfaceEnvelope envelope = surface->getEnvelope();
    for (const double s : {0.0, 0.5, 1.0})
        for (const double t : {0.0, 0.5, 1.0}) {
            const PvGePoint3d point = surface->evalPoint(PvGePoint2d(
                envelope.u.lowerBound() + s * envelope.u.length(), envelope.v.lowerBound() + t * envelope.v.length()));
            EXPECT_NEAR(std::hypot(point.y - 0.5, point.z - 0.5), 0.5, 1e-3)
                << point.x << " " << point.y << " " << point.z;
        }
}

TEST(AcisSplineSurface, AnOffsetMovesItsProgenitorByItsDistanceOverTheProgenitorsRanges)
{
    ACIS::File file;
    const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(
        read(file, 700,
             "{ offsur " + std::string(kFlatSquare) + " 0.5 forward reversed " + std::string(kNoApproximation) + " }"));
    ASSERT_NE(offset, nullptr);
    // From version 500 the ranges are the progenitor's.
    EXPECT_EQ(offset->progenitorRange(0).upperBound(), 1);
    EXPECT_EQ(offset->progenitorRange(1).lowerBound(), 0);
    const PvGeNurbSurface* surface = offset->approximation();
    ASSERT_NE(surface, nullptr);
    for (const PvGePoint2d& at : {PvGePoint2d(0, 0), PvGePoint2d(0.5, 0.25), PvGePoint2d(1, 1)})
        EXPECT_NEAR(std::fabs(surface->evalPoint(at).z), 0.5, 1e-9);
    // Before 500 they are filed as four numbers, with no base fields; before 202 there is one reversal.
    EXPECT_NE(flat(satOf(file, 400)).find("0.5 0 1 0 1 forward reversed }"), std::string::npos);
    EXPECT_NE(flat(satOf(file, 201)).find("0.5 0 1 0 1 forward }"), std::string::npos);
}

TEST(AcisSplineSurface, AnOffsetOfAnEllipticalCylinderTakesItsLengthFromItsSummary)
{
    // The elliptical cylinder of radii 2 and 1 about z, of no length of its own; the summary gives u from -1 to 4.
    const std::string fields = "cone 0 0 0 0 0 1 2 0 0 0.5 I I 0 1 2 forward I I I I 0.5 forward ";
    const std::string summary =
        " summary 2 -1 4 2 -3.1415926535897931 3.1415926535897931 0 OPEN PERIODIC NON_SINGULAR NON_SINGULAR "
        "0 0 0 0 0 0 }";
    double startHeights[2] = {0, 0};
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        ACIS::File file;
        const auto* offset = dynamic_cast<const ACIS::Off_spl_sur*>(
            read(file, 700, "{ offsur " + fields + (reversed ? "reversed" : "forward") + summary));
        ASSERT_NE(offset, nullptr);
        const PvGeNurbSurface* surface = offset->approximation();
        ASSERT_NE(surface, nullptr);
        // Over the summary's five units of u, which the cylinder's u scale of 2 makes ten along its axis.
        const PvGeSurfaceEnvelope envelope = surface->getEnvelope();
        EXPECT_EQ(envelope.u.length(), 5);
        const double start = surface->evalPoint({envelope.u.lowerBound(), 0}).z;
        const double end = surface->evalPoint({envelope.u.upperBound(), 0}).z;
        EXPECT_NEAR(std::fabs(end - start), 10, 1e-9);
        startHeights[reversed ? 1 : 0] = start;
    }
    // Reversed in u, its start lies at the other end of the axis.
    EXPECT_NEAR(std::fabs(startHeights[0] - startHeights[1]), 10, 1e-9);
    // Without a summary there is no length to take.
    ACIS::File file;
    EXPECT_EQ(
        read(file, 700, "{ offsur " + fields + "forward " + std::string(kNoApproximation) + " }")->approximation(),
        nullptr);
}

/// The fields of a taper at 700 or later: the plane z = 0, the edge along x, no curve in parameters, and a base
/// without approximation over u in [0, 1] and v in [0, 2].
const std::string kTaperFields = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I straight 0 0 0 1 0 0 I I nullbs 0 none "
                                 "F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";

TEST(AcisSplineSurface, AnOrthogonalTaperRisesAlongItsSurfacesNormal)
{
    ACIS::File file;
    const auto* taper = dynamic_cast<const ACIS::Under_Taper_spl_sur*>(
        read(file, 21500, "{ ortho_spl_sur 20900 " + kTaperFields + " T F }"));
    ASSERT_NE(taper, nullptr);
    EXPECT_TRUE(taper->tokens().empty());
    // From 21500 the flag is filed last; the subtype's own flag stands where it stood before.
    EXPECT_FALSE(taper->flag());
    // No draft is filed from version 300: the factors stay -1 and 0, and the direction is the normal.
    EXPECT_EQ(taper->normalFactor(), -1);
    const PvGeNurbSurface* surface = taper->approximation();
    ASSERT_NE(surface, nullptr);
    for (const double u : {0.0, 0.5, 1.0}) {
        EXPECT_TRUE(surface->evalPoint({u, 0}).isEqualTo({u, 0, 0}, kTolerance));
        EXPECT_NEAR(surface->evalPoint({u, 2}).x, u, 1e-9);
        EXPECT_NEAR(std::fabs(surface->evalPoint({u, 2}).z), 2, 1e-9);
    }
    ACIS::File binary;
    binary.read(file.write(ACIS::TypeVersion::kSab | 21500));
    EXPECT_EQ(satOf(binary), satOf(file));
    // Before 21500 the flag follows the taper's fields; before 300 there is none, under the taper's word.
    EXPECT_NE(flat(satOf(file, 21200)).find("{ ortho_spl_sur 20900 plane"), std::string::npos);
    EXPECT_NE(flat(satOf(file, 21200)).find("0 0 0 0 0 0 F }"), std::string::npos);
    const std::string old = flat(satOf(file, 700));
    EXPECT_NE(old.find("{ orthosur plane"), std::string::npos) << old;
    ACIS::File before300;
    ASSERT_NO_THROW(before300.read(file.write(ACIS::TypeVersion::kSat | 200)));
    EXPECT_NE(flat(satOf(before300, 200)).find("{ tapersur plane"), std::string::npos);
    const auto* again = dynamic_cast<const ACIS::Under_Taper_spl_sur*>(splineOf(before300).subtype());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->flag());
}

TEST(AcisSplineSurface, ASummarisedTaperTakesItsRangesFromTheSummarysKnots)
{
    // The summary's u knots run from 0 to 3, its v knots from -1 to 2; a taper files no ranges of its own then.
    ACIS::File file;
    const auto* taper = dynamic_cast<const ACIS::Under_Taper_spl_sur*>(
        read(file, 21500,
             "{ ortho_spl_sur 20900 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I straight 0 0 0 1 0 0 I I nullbs 0 "
             "summary 3 0 0.5 3 2 -1 2 0 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 T F }"));
    ASSERT_NE(taper, nullptr);
    EXPECT_EQ(taper->uRange(), PvGeInterval(0, 3));
    EXPECT_EQ(taper->vRange(), PvGeInterval(-1, 2));
    // So it builds its rails along the edge over u in [0, 3], at -1 and 2 along the normal.
    const PvGeNurbSurface* surface = taper->approximation();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->evalPoint({3, 0}).isEqualTo({3, 0, 0}, kTolerance));
    EXPECT_NEAR(std::fabs(surface->evalPoint({3, -1}).z), 1, 1e-9);
    EXPECT_NEAR(std::fabs(surface->evalPoint({0, 2}).z), 2, 1e-9);
}

TEST(AcisSplineSurface, SweptAndRuledTapersFileTheirDraftsByVersion)
{
    ACIS::File file;
    const auto* swept = dynamic_cast<const ACIS::Swept_taper_spl_sur*>(
        read(file, 700,
             "{ swepttapersur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I straight 0 0 0 1 0 0 I I nullbs 0 " +
                 std::string(kStoredPatch) + " 0 0 1 0 0.5 }"));
    ASSERT_NE(swept, nullptr);
    EXPECT_TRUE(swept->tokens().empty());
    EXPECT_EQ(swept->draftDirection(), PvGeVector3d(0, 0, 1));
    EXPECT_EQ(swept->divisor(), 0.5);
    EXPECT_NE(swept->approximation(), nullptr);
    EXPECT_NE(flat(satOf(file, 201)).find("{ swepttapersur plane"), std::string::npos);
    EXPECT_NE(flat(satOf(file, 21200)).find("{ swept_tpr_spl_sur 20900 plane"), std::string::npos);
    // Before 201 it is the exact surface of its stored approximation.
    EXPECT_NE(flat(satOf(file, 200)).find("{ exactsur nubs 1 1 "), std::string::npos);

    // A ruled taper of before 600 has one rule.
    ACIS::File ruled;
    const auto* taper = dynamic_cast<const ACIS::Ruled_taper_spl_sur*>(
        read(ruled, 500,
             "{ ruledtapersur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I straight 0 0 0 1 0 0 I I nullbs 0 " +
                 std::string(kStoredPatch) + " 0 0 1 0 0.5 }"));
    ASSERT_NE(taper, nullptr);
    EXPECT_EQ(taper->ruleCount(), 1);
    EXPECT_NE(flat(satOf(ruled, 600)).find("0 0 1 0 0.5 1 }"), std::string::npos);
}

TEST(AcisSplineSurface, AVariableBlendKeepsItsCurveConvexityAndEnvelope)
{
    const std::string base =
        std::string(kBlendSupports) + " 0.5 0.5 no_radius F 0 F 1 F 0 F 3 0 1 2 0 " + std::string(kNoApproximation);
    ACIS::File file;
    const auto* blend = dynamic_cast<const ACIS::Var_blend_spl_sur*>(
        read(file, 700, "{ varblendsplsur " + base + " straight 0 0 0 1 0 0 I I concave rb_snapshot }"));
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(blend->tokens().empty());
    EXPECT_FALSE(blend->isConvex());
    EXPECT_FALSE(blend->isEnvelope());
    ASSERT_NE(blend->curve(), nullptr);
    // Only the approximation the file stores serves.
    EXPECT_EQ(blend->approximation(), nullptr);
    ACIS::File text;
    text.read(file.write(ACIS::TypeVersion::kSat | 700));
    EXPECT_EQ(satOf(text), satOf(file));
    // Before version 400 it is an envelope.
    const std::string old = "{ srfsrfblndsur " + untaggedBlendSupports() +
                            " 0.5 0.5 no_radius F 0 F 1 F 0 F 1 F 0 F 3 1 0 F 0 F 3 0 1 2 0 straight 0 0 0 1 0 0 I I "
                            "convex }";
    ACIS::File older;
    blend = dynamic_cast<const ACIS::Var_blend_spl_sur*>(read(older, 399, old));
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(blend->isEnvelope());
    EXPECT_NE(flat(satOf(older, 21200)).find("{ srf_srf_v_bl_spl_sur "), std::string::npos);
}

TEST(AcisSplineSurface, AStraightSweepMovesItsProfileAlongItsLineAndIsASumBefore20800)
{
    ACIS::File file;
    const auto* sweep = dynamic_cast<const ACIS::Cyl_sur*>(
        read(file, 21500,
             "{ cyl_spl_sur 21201 straight 0 0 0 1 0 0 I I 0 0 1 0 0 0 " + std::string(kNoApproximation) + " T }"));
    ASSERT_NE(sweep, nullptr);
    const auto* line = dynamic_cast<const ACIS::Straight*>(sweep->curve(1));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->direction(), PvGeVector3d(0, 0, 1));
    ASSERT_NE(sweep->approximation(), nullptr);
    EXPECT_TRUE(sweep->approximation()->evalPoint(PvGePoint2d(1, 1)).isEqualTo(PvGePoint3d(1, 0, 1), kTolerance));
    EXPECT_NE(satOf(file, 20800).find("{ cylsur "), std::string::npos);
    // Before 20800 it is the sum of its profile and its line, and draws the same.
    const std::string older = satOf(file, 700);
    EXPECT_NE(flat(older).find("{ sumsur straight 0 0 0 1 0 0 I I straight 0 0 0 0 0 1 I I 0 0 0 none"),
              std::string::npos);
    ACIS::File sum;
    ASSERT_NO_THROW(sum.read(file.write(ACIS::TypeVersion::kSat | 700)));
    const auto* asSum = dynamic_cast<const ACIS::SplineSurfaceSubtype*>(splineOf(sum).subtype());
    ASSERT_TRUE(isKind<ACIS::Sum_spl_sur>(asSum));
    ASSERT_NE(asSum->approximation(), nullptr);
    EXPECT_TRUE(asSum->approximation()->evalPoint(PvGePoint2d(1, 1)).isEqualTo(PvGePoint3d(1, 0, 1), kTolerance));
}

TEST(AcisSplineSurface, ASumWithAStraightCurveMovesTheOtherAlongIt)
{
    // u along the x axis from 0 to 1, v round a unit circle at height 5: the cylinder (x - u)^2 + y^2 = 1.
    for (const int version : {400, 700}) {
        SCOPED_TRACE(version);
        ACIS::File file;
        const std::string base =
            version < 500 ? "F 0 F 1 F 0 F 6.283185307179586 0 0 0 0 0 0"
                          : "none F 0 F 1 F 0 F 6.283185307179586 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
        const auto* sum = read(
            file, version, "{ sumsur straight 0 0 0 1 0 0 I I ellipse 0 0 5 0 0 1 1 0 0 1 I I 0 0 0 " + base + " }");
        // The file keeps no approximation: the sum builds its own.
        const PvGeNurbSurface* surface = sum->approximation();
        ASSERT_NE(surface, nullptr);
        for (double u = 0; u <= 1; u += 0.25) {
            for (double v = 0; v < 2 * kPi; v += 0.3) {
                const PvGePoint3d point = surface->evalPoint({u, v});
                EXPECT_NEAR(point.z, 5, 1e-9);
                EXPECT_NEAR(std::hypot(point.x - u, point.y), 1, 1e-9);
            }
        }
        EXPECT_TRUE(surface->evalPoint({1, kPi / 2}).isEqualTo({1, 1, 5}, kTolerance));
        // The spline face draws through it.
        EXPECT_NE(splineOf(file).librarySurface(), nullptr);
    }
}

TEST(AcisSplineSurface, ASumOfTwoCurvesAddsTheirPointsLessTheBasePoint)
{
    // Two unit circles, in the xy and the xz plane, less the base point (0, 0, 1). The first runs over the negation
    // of its own range, so it is reversed: its point at -t is its own point at t.
    for (const bool negated : {false, true}) {
        SCOPED_TRACE(negated);
        const std::string uRange = negated ? "F -6.283185307179586 F 0" : "F 0 F 6.283185307179586";
        ACIS::File file;
        const auto* sum =
            read(file, 700,
                 "{ sumsur ellipse 0 0 0 0 0 1 1 0 0 1 I I ellipse 0 0 0 0 -1 0 1 0 0 1 I I 0 0 1 none " + uRange +
                     " F 0 F 6.283185307179586 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
        const PvGeNurbSurface* surface = sum->approximation();
        ASSERT_NE(surface, nullptr);
        // At quarter turns the arcs pass through their exact points.
        const double u = negated ? -kPi / 2 : kPi / 2;
        EXPECT_TRUE(surface->evalPoint({u, 0}).isEqualTo({1, 1, -1}, kTolerance));
        EXPECT_TRUE(surface->evalPoint({u, kPi / 2}).isEqualTo({0, 1, 0}, kTolerance));
        EXPECT_TRUE(surface->evalPoint({u, kPi}).isEqualTo({-1, 1, -1}, kTolerance));
    }
}

TEST(AcisSplineSurface, ARotationTurnsItsProfileAboutItsAxis)
{
    struct Case {
        const char* what;
        std::string subtype;
        double height; // of the profile's point at u = 0.5
    };
    const Case cases[] = {
        // A line of unbounded range takes the surface's u range.
        {"a line over the u range",
         "{ rotsur straight 1 0 0 0 0 1 I I 0 0 0 0 0 1 none F 0 F 1 F 0 F 3.141592653589793 "
         "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }",
         0.5},
        // A bounded line keeps its own range; the angles run over the whole turn when the v range is unbounded.
        {"a line of its own range",
         "{ rotsur straight 1 0 0 0 0 2 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 I I "
         "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }",
         1},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        ACIS::File file;
        const PvGeNurbSurface* surface = read(file, 700, one.subtype)->approximation();
        ASSERT_NE(surface, nullptr);
        for (double u = 0; u <= 1; u += 0.25)
            for (double v = 0; v <= kPi; v += 0.25)
                EXPECT_NEAR(std::hypot(surface->evalPoint({u, v}).x, surface->evalPoint({u, v}).y), 1, 1e-9);
        // Counter-clockwise about the axis: a quarter turn takes x to y.
        EXPECT_TRUE(surface->evalPoint({0.5, kPi / 2}).isEqualTo({0, 1, one.height}, kTolerance));
    }
    // A profile that is an ellipse arc over the u range: the half circle of radius 1 about (3, 0, 0), turned about
    // z, is the outer half of a torus.
    ACIS::File torus;
    const PvGeNurbSurface* surface =
        read(
            torus, 700,
            "{ rotsur ellipse 3 0 0 0 -1 0 1 0 0 1 I I 0 0 0 0 0 1 none F -1.5707963267948966 F 1.5707963267948966 I I "
            "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }")
            ->approximation();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->evalPoint({0, 0}).isEqualTo({4, 0, 0}, kTolerance));
    EXPECT_TRUE(surface->evalPoint({0, kPi}).isEqualTo({-4, 0, 0}, kTolerance));
}

/// A line at x = 1 along z over [0, 1], turned a whole turn about z.
const ACIS::Rot_spl_sur* turnedLine(ACIS::File& file)
{
    return dynamic_cast<const ACIS::Rot_spl_sur*>(
        read(file, 700,
             "{ rotsur straight 1 0 0 0 0 2 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 I I "
             "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }"));
}

/// A rolling-ball blend between the two supports of kBlendSupports.
const ACIS::Blend_spl_sur* blendOfTwoSupports(ACIS::File& file)
{
    return dynamic_cast<const ACIS::Blend_spl_sur*>(read(file, 700,
                                                         "{ rbblnsur " + std::string(kBlendSupports) +
                                                             " 0.5 0.5 no_radius F 0 F 1 F 0 F 3 0 1 2 0 " +
                                                             std::string(kNoApproximation) + " }"));
}

/// The message of the error that an operation reports.
template <class Operation>
std::string errorOf(Operation operation)
{
    try {
        operation();
    } catch (const PvError& error) {
        EXPECT_EQ(error.code(), PvResult::NotImplementedYet);
        return error.message().toUtf8();
    }
    return {};
}

TEST(AcisSplineSurface, ARotationEvaluatesExactlyFromItsProfileAndAxis)
{
    // The half circle of radius 1 about (3, 0, 0) turned about z: the outer half of a torus.
    ACIS::File torus;
    read(torus, 700,
         "{ rotsur ellipse 3 0 0 0 -1 0 1 0 0 1 I I 0 0 0 0 0 1 none F -1.5707963267948966 F 1.5707963267948966 I I "
         "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
    const std::unique_ptr<PvGeSurface> exact = splineOf(torus).geSurface();
    ASSERT_NE(exact, nullptr);
    ASSERT_EQ(exact->type(), PvGeEntityKind::kExternalBoundedSurface);
    // The profile at v = 0, a quarter turn on at pi/2; u is the profile's angle.
    EXPECT_TRUE(exact->evalPoint({0, 0}).isEqualTo({4, 0, 0}, kTolerance));
    EXPECT_TRUE(exact->evalPoint({kPi / 2, 0}).isEqualTo({3, 0, 1}, kTolerance));
    EXPECT_TRUE(exact->evalPoint({0, kPi / 2}).isEqualTo({0, 4, 0}, kTolerance));
    constexpr double kStep = 1e-6;
    for (const PvGePoint2d at : {PvGePoint2d(0.3, 0.2), PvGePoint2d(-1.2, 2.5), PvGePoint2d(1, 5)}) {
        const PvGeSurfaceSample sample = exact->evaluate(at, 1);
        const PvGePoint3d p = sample.point;
        // On the tube, with derivatives that the neighbouring points agree with, and a normal across both.
        EXPECT_NEAR(std::hypot(std::hypot(p.x, p.y) - 3, p.z), 1, 1e-12);
        ASSERT_EQ(sample.derivatives.size(), 2u);
        const PvGeVector3d alongU = (exact->evalPoint({at.x + kStep, at.y}) - p) / kStep;
        const PvGeVector3d alongV = (exact->evalPoint({at.x, at.y + kStep}) - p) / kStep;
        EXPECT_LT((sample.derivatives[0] - alongU).length(), 1e-5);
        EXPECT_LT((sample.derivatives[1] - alongV).length(), 1e-5);
        EXPECT_NEAR(sample.normal.dotProduct(sample.derivatives[0]), 0, 1e-12);
        EXPECT_NEAR(sample.normal.length(), 1, 1e-12);
        // Its parameters come back, the angle within the turn.
        EXPECT_TRUE(exact->paramOf(p).isEqualTo(PvGePoint2d(at.x, std::fmod(at.y, 2 * kPi)), kTolerance));
    }
    EXPECT_NE(errorOf([&] {
                  exact->evaluate({0, 0}, 2);
              }).find("ACIS::spl_sur_ExternalImpl::evalPoint"),
              std::string::npos);
    // A copy evaluates the same.
    const std::unique_ptr<PvGeEntity3d> copy = exact->copy();
    EXPECT_EQ(static_cast<const PvGeSurface&>(*copy).evalPoint({1, 1}), exact->evalPoint({1, 1}));

    // A line at x = 1 along z over [0, 1], turned a whole turn: the angle of a point at -pi/2 is 3 pi/2.
    ACIS::File cylinder;
    read(cylinder, 700,
         "{ rotsur straight 1 0 0 0 0 2 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 I I "
         "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
    const std::unique_ptr<PvGeSurface> turned = splineOf(cylinder).geSurface();
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->paramOf({0, -1, 1}).isEqualTo({0.5, 3 * kPi / 2}, kTolerance));
    EXPECT_TRUE(turned->project({0, -3, 1}).isEqualTo({0, -1, 1}, kTolerance));

    // A profile from the axis: where it meets the axis the angle's derivative is axis x the profile's.
    ACIS::File disc;
    read(disc, 700,
         "{ rotsur straight 0 0 0 1 0 0 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 I I "
         "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
    const std::unique_ptr<PvGeSurface> flat = splineOf(disc).geSurface();
    ASSERT_NE(flat, nullptr);
    const PvGeSurfaceSample centre = flat->evaluate({0, 0}, 1);
    EXPECT_TRUE(centre.derivatives[1].isEqualTo({0, 1, 0}));
    EXPECT_TRUE(centre.normal.isEqualTo({0, 0, 1}));
}

TEST(AcisSplineSurface, ABlendsSupportsAnswerOnlyTheirNearestPoints)
{
    ACIS::File file;
    const ACIS::Blend_spl_sur* blend = blendOfTwoSupports(file);
    ASSERT_NE(blend, nullptr);
    const PvGeExternalBoundedSurface support(ACIS::blendSupportExternalImpl(*blend->support(0)), 0);
    EXPECT_TRUE(support.project({1, 3, 4}).isEqualTo({1, 3, 0}, kTolerance));
    EXPECT_NE(errorOf([&] {
                  support.evalPoint({0, 0});
              }).find("ACIS::blendSupportExternalImpl::evalPoint"),
              std::string::npos);
    EXPECT_NE(errorOf([&] {
                  support.paramOf({0, 0, 0});
              }).find("ACIS::blendSupportExternalImpl::paramOf"),
              std::string::npos);
}

TEST(AcisSplineSurface, TheSurfaceAdaptorsAnswerWhetherAPointIsOnAndRefuseWhatTheyLack)
{
    // A line at x = 1 along z over [0, 1], turned a whole turn.
    ACIS::File cylinder;
    const ACIS::Rot_spl_sur* rotation = turnedLine(cylinder);
    ASSERT_NE(rotation, nullptr);
    const std::unique_ptr<PvGeSurface> turned = rotation->makeGeSurface();
    const PvGeTolerance fine(1e-9, 1e-9);
    const PvGeTolerance coarse(1e-6, 1e-6);
    struct OnCase {
        PvGePoint3d point;
        PvGeTolerance tolerance;
        std::optional<PvGePoint2d> param;
    };
    const OnCase onCases[] = {
        {{0, -1, 1}, fine, PvGePoint2d(0.5, 3 * kPi / 2)},
        {{1, 0, 0}, fine, PvGePoint2d(0, 0)},
        // Off the surface by 1e-7: on within 1e-6 only.
        {{0, -1 - 1e-7, 1}, fine, std::nullopt},
        {{0, -1 - 1e-7, 1}, coarse, PvGePoint2d(0.5, 3 * kPi / 2)},
        // On the line turned, beyond its u range.
        {{0, 1, 3}, coarse, std::nullopt},
        {{0, 2, 1}, coarse, std::nullopt},
    };
    for (const OnCase& one : onCases) {
        const std::optional<PvGePoint2d> param = turned->paramIfOn(one.point, one.tolerance);
        ASSERT_EQ(param.has_value(), one.param.has_value()) << one.point.x << " " << one.point.y << " " << one.point.z;
        if (param) {
            EXPECT_TRUE(param->isEqualTo(*one.param, kTolerance));
        }
    }

    // A quarter of the turn: the angle of a point at -pi/2 falls outside it.
    ACIS::File quarter;
    read(quarter, 700,
         "{ rotsur straight 1 0 0 0 0 2 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 F 0 F 1.5707963267948966 "
         "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
    const std::unique_ptr<PvGeSurface> quarterTurn = splineOf(quarter).geSurface();
    ASSERT_NE(quarterTurn, nullptr);
    EXPECT_TRUE(quarterTurn->paramIfOn({0, 1, 1}, coarse).has_value());
    EXPECT_FALSE(quarterTurn->paramIfOn({0, -1, 1}, coarse).has_value());

    // Closed in a direction whose form is closed or periodic, and not where it is open or unset.
    for (const auto& [forms, closedInU, closedInV] :
         {std::tuple{"OPEN PERIODIC", false, true}, {"CLOSED CLOSURE_UNSET", true, false}}) {
        ACIS::File closure;
        read(closure, 700,
             "{ rotsur straight 1 0 0 0 0 2 F 0 F 1 0 0 0 0 0 1 none F 0 F 1 I I " + std::string(forms) +
                 " NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
        const std::unique_ptr<PvGeSurface> closed = splineOf(closure).geSurface();
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(closed->isClosedInU(), closedInU) << forms;
        EXPECT_EQ(closed->isClosedInV(), closedInV) << forms;
    }

    ACIS::File file;
    const ACIS::Blend_spl_sur* blend = blendOfTwoSupports(file);
    ASSERT_NE(blend, nullptr);
    const PvGeExternalBoundedSurface support(ACIS::blendSupportExternalImpl(*blend->support(0)), 0);
    ACIS::spl_sur_ExternalImpl rotationAdaptor(*rotation);
    ACIS::blendSupportExternalImpl supportAdaptor(*blend->support(0));

    // What each adaptor lacks is reported under its own name; an owning copy is never made.
    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[&] {
             turned->closestPointTo({0, 0, 0});
         },
         "ACIS::spl_sur_ExternalImpl::closestPointTo"},
        {[&] {
             turned->getClosestPointTo({0, 0, 0});
         },
         "ACIS::spl_sur_ExternalImpl::getClosestPointTo"},
        {[&] {
             turned->distanceTo({0, 0, 0});
         },
         "ACIS::spl_sur_ExternalImpl::distanceTo"},
        {[&] { rotationAdaptor.set(*rotation, true); }, "ACIS::spl_sur_ExternalImpl::set"},
        {[&] { rotationAdaptor.makeOwned(); }, "ACIS::spl_sur_ExternalImpl::set"},
        {[&] { rotationAdaptor = supportAdaptor; }, "ACIS::spl_sur_ExternalImpl::operator ="},
        {[&] {
             support.paramIfOn({0, 0, 0});
         },
         "ACIS::blendSupportExternalImpl::isOn"},
        {[&] {
             support.closestPointTo({0, 0, 0});
         },
         "ACIS::blendSupportExternalImpl::closestPointTo"},
        {[&] {
             support.distanceTo({0, 0, 0});
         },
         "ACIS::blendSupportExternalImpl::distanceTo"},
        {[&] {
             support.getClosestPointTo({0, 0, 0});
         },
         "ACIS::blendSupportExternalImpl::getClosestPointTo"},
        {[&] { supportAdaptor.isOwnerOfSurface(); }, "ACIS::blendSupportExternalImpl::isOwnerOfSurface"},
        {[&] { supportAdaptor.set(*blend->support(1), true); }, "ACIS::blendSupportExternalImpl::set"},
        {[&] { supportAdaptor.makeOwned(); }, "ACIS::blendSupportExternalImpl::set"},
        {[&] { supportAdaptor = rotationAdaptor; }, "ACIS::blendSupportExternalImpl::operator ="},
    };
    for (const auto& [operation, name] : refusals)
        EXPECT_NE(errorOf(operation).find(std::string(name) + " for Ge type kExternalSurface"), std::string::npos)
            << name;
    // A support cannot tell its shape; a surface of rotation is none of the library's.
    using ShapeQuery = bool (PvIGeExtSurface::*)() const;
    const std::pair<ShapeQuery, const char*> shapes[] = {
        {&PvIGeExtSurface::isPlane, "isPlane"},
        {&PvIGeExtSurface::isSphere, "isSphere"},
        {&PvIGeExtSurface::isCylinder, "isCylinder"},
        {&PvIGeExtSurface::isCone, "isCone"},
        {&PvIGeExtSurface::isEllipCylinder, "isEllipCylinder"},
        {&PvIGeExtSurface::isEllipCone, "isEllipCone"},
        {&PvIGeExtSurface::isTorus, "isTorus"},
    };
    for (const auto& shape : shapes) {
        // Named apart from the pair, since a lambda may not capture a structured binding everywhere.
        const ShapeQuery query = shape.first;
        const char* const name = shape.second;
        const PvIGeExtSurface& asSupport = supportAdaptor;
        EXPECT_NE(errorOf([&] {
                      (asSupport.*query)();
                  }).find("ACIS::blendSupportExternalImpl::" + std::string(name) + " for Ge type kExternalSurface"),
                  std::string::npos)
            << name;
        EXPECT_FALSE((static_cast<const PvIGeExtSurface&>(rotationAdaptor).*query)()) << name;
    }
    // Refused, nothing was changed.
    EXPECT_FALSE(rotationAdaptor.isOwnerOfSurface());
    EXPECT_TRUE(rotationAdaptor.evaluate({0.5, 0}, 0).point.isEqualTo({1, 0, 1}, kTolerance));

    // An adaptor of the same kind is taken over: its surface, and whether it owns it.
    ACIS::File torus;
    const auto* tube = dynamic_cast<const ACIS::Rot_spl_sur*>(read(
        torus, 700,
        "{ rotsur ellipse 3 0 0 0 -1 0 1 0 0 1 I I 0 0 0 0 0 1 none F -1.5707963267948966 F 1.5707963267948966 I I "
        "OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }"));
    ASSERT_NE(tube, nullptr);
    rotationAdaptor = ACIS::spl_sur_ExternalImpl(*tube);
    EXPECT_TRUE(rotationAdaptor.evaluate({0, 0}, 0).point.isEqualTo({4, 0, 0}, kTolerance));
    supportAdaptor = ACIS::blendSupportExternalImpl(*blend->support(1));
    EXPECT_TRUE(supportAdaptor.project({1, 3, 4})->isEqualTo({1, 0, 4}, kTolerance));

    // Where the report returns, the owning copy takes the surface itself, marked as owned.
    void (*const throwing)(PvResult) = PvGeGlobals::errorCallback;
    PvGeGlobals::errorCallback = [](PvResult) {};
    rotationAdaptor.set(*rotation, true);
    PvGeGlobals::errorCallback = throwing;
    EXPECT_TRUE(rotationAdaptor.isOwnerOfSurface());
    EXPECT_TRUE(rotationAdaptor.evaluate({0.5, 0}, 0).point.isEqualTo({1, 0, 1}, kTolerance));
    // An assignment gives it up again, so that the adaptor goes without a warning.
    rotationAdaptor = ACIS::spl_sur_ExternalImpl(*rotation);
    EXPECT_FALSE(rotationAdaptor.isOwnerOfSurface());
}

namespace {

struct WarningServices : PvRxSystemServices {
    std::vector<std::string> warnings;
    void warning(PvStringView text) override { warnings.push_back(PvString(text).toUtf8()); }
};

} // namespace

TEST(AcisSplineSurface, TheSurfaceAdaptorsKeepWhetherTheirNormalIsReversed)
{
    // A line at x = 1 along z over [0, 1], turned a whole turn: the normal at (0.5, 0) points away from the axis.
    ACIS::File cylinder;
    const ACIS::Rot_spl_sur* rotation = turnedLine(cylinder);
    ASSERT_NE(rotation, nullptr);
    ACIS::spl_sur_ExternalImpl adaptor(*rotation);
    const PvGeVector3d outwards = adaptor.evaluate({0.5, 0}, 0).normal;
    EXPECT_TRUE(outwards.isParallelTo({1, 0, 0}));
    EXPECT_FALSE(adaptor.isNormalReversed());

    EXPECT_TRUE(adaptor.reverseNormal());
    EXPECT_TRUE(adaptor.isNormalReversed());
    EXPECT_EQ(adaptor.evaluate({0.5, 0}, 0).normal, -outwards);
    EXPECT_EQ(adaptor.evaluate({0.5, 0}, 1).normal, -outwards);
    // Copies and assignments take the reversal, and so does the library's surface over a copy.
    const std::unique_ptr<PvIGeExtSurface> copy = adaptor.copy();
    EXPECT_TRUE(copy->isNormalReversed());
    EXPECT_EQ(copy->evaluate({0.5, 0}, 0).normal, -outwards);
    ACIS::spl_sur_ExternalImpl assigned(*rotation);
    assigned = adaptor;
    EXPECT_TRUE(assigned.isNormalReversed());
    EXPECT_EQ(PvGeExternalBoundedSurface(adaptor, 0).evaluate({0.5, 0}).normal, -outwards);
    EXPECT_FALSE(adaptor.reverseNormal());
    EXPECT_EQ(adaptor.evaluate({0.5, 0}, 0).normal, outwards);

    ACIS::File file;
    const ACIS::Blend_spl_sur* blend = blendOfTwoSupports(file);
    ASSERT_NE(blend, nullptr);
    ACIS::blendSupportExternalImpl support(*blend->support(0));
    EXPECT_FALSE(support.isNormalReversed());
    EXPECT_TRUE(support.reverseNormal());
    EXPECT_TRUE(support.copy()->isNormalReversed());
    ACIS::blendSupportExternalImpl other(*blend->support(1));
    other = support;
    EXPECT_TRUE(other.isNormalReversed());
    EXPECT_TRUE(other.project({1, 3, 4})->isEqualTo({1, 3, 0}, kTolerance)) << "it took the other's support";
}

TEST(AcisSplineSurface, AnAdaptorThatOwnsItsSurfaceWarnsThatItCannotLetItGo)
{
    WarningServices services;
    pvRuntimeInitialize(services);
    ACIS::File cylinder;
    const ACIS::Rot_spl_sur* rotation = turnedLine(cylinder);
    ASSERT_NE(rotation, nullptr);
    void (*const throwing)(PvResult) = PvGeGlobals::errorCallback;
    const auto owning = [&] {
        PvGeGlobals::errorCallback = [](PvResult) {};
        auto adaptor = std::make_unique<ACIS::spl_sur_ExternalImpl>(*rotation);
        adaptor->set(*rotation, true);
        PvGeGlobals::errorCallback = throwing;
        return adaptor;
    };

    // The report that would be thrown goes to the warnings; the adaptor is gone all the same.
    std::unique_ptr<ACIS::spl_sur_ExternalImpl> adaptor = owning();
    ASSERT_TRUE(adaptor->isOwnerOfSurface());
    EXPECT_NO_THROW(adaptor.reset());
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_NE(services.warnings[0].find("ACIS::spl_sur_ExternalImpl::~spl_sur_ExternalImpl for Ge type"),
              std::string::npos)
        << services.warnings[0];
    // Where the report returns there is nothing to warn of, nor for an adaptor that owns nothing.
    adaptor = owning();
    PvGeGlobals::errorCallback = [](PvResult) {};
    adaptor.reset();
    PvGeGlobals::errorCallback = throwing;
    {
        const ACIS::spl_sur_ExternalImpl sharing(*rotation);
    }
    EXPECT_EQ(services.warnings.size(), 1u);
    pvRuntimeUninitialize();
}

/// A helix line of the v range at 21500: the line through (1, 0, 0) along the z axis over [0, 1], about z from x
/// towards y, rising 1 a turn.
std::string helixLine(const std::string& angles, const std::string& coefficients = "0 0 1")
{
    return "{ helix_spl_line 21201 F 0 F 1 " + angles +
           " I I 0 0 0 1 0 0 0 1 0 0 0 1 0 0 0 0 null_surface null_surface nullbs nullbs " + coefficients + " }";
}

TEST(AcisSplineSurface, AHelixLineSweepsItsLineAlongItsHelix)
{
    ACIS::File file;
    const auto* helix =
        dynamic_cast<const ACIS::Helix_spl_line*>(read(file, 21500, helixLine("F 0 F 12.566370614359172")));
    ASSERT_NE(helix, nullptr);
    EXPECT_TRUE(helix->tokens().empty());
    EXPECT_EQ(helix->lineDirection(), PvGeVector3d(0, 0, 1));
    const PvGeNurbSurface* surface = helix->approximation();
    ASSERT_NE(surface, nullptr);
    // Two turns: 40 stations and 44 knots along v; each station holds the line turned and raised into place.
    const PvGeNurbNet& net = surface->getDefinition();
    ASSERT_EQ(net.v.count, 40);
    EXPECT_EQ(net.v.knots.length(), 44);
    ASSERT_EQ(net.u.count, 2);
    for (int i = 0; i < net.v.count; ++i) {
        const double angle = 4 * kPi * i / 39;
        for (int k = 0; k < 2; ++k)
            EXPECT_LT(net.controlPoints[net.controlPointIndex(k, i)].distanceTo(
                          PvGePoint3d(std::cos(angle), std::sin(angle), angle / (2 * kPi) + k)),
                      1e-12);
    }
    EXPECT_TRUE(surface->evalPoint({1, 4 * kPi}).isEqualTo({1, 0, 3}, kTolerance));
    EXPECT_EQ(flat(satOf(file)).substr(flat(satOf(file)).find("{ ")),
              helixLine("F 0 F 12.566370614359172") + " I I I I # End-of-ACIS-data ");
    ACIS::File binary;
    binary.read(file.write(ACIS::TypeVersion::kSab | 21500));
    EXPECT_EQ(satOf(binary), satOf(file));

    // Half a turn: ten stations.
    ACIS::File half;
    ASSERT_NE(read(half, 21500, helixLine("F 0 F 3.1415926535897931"))->approximation(), nullptr);
    EXPECT_EQ(read(half, 21500, helixLine("F 0 F 3.1415926535897931"))->approximation()->getDefinition().v.count, 10);

    // Before 21200 it is the exact surface of its approximation, which reads back as the same surface.
    const std::string older = satOf(file, 20800);
    EXPECT_NE(older.find("{ exactsur full nubs 1 3 "), std::string::npos);
    ACIS::File exact;
    ASSERT_NO_THROW(exact.read(file.write(ACIS::TypeVersion::kSab | 20800)));
    const auto* asExact = dynamic_cast<const ACIS::Exact_spl_sur*>(splineOf(exact).subtype());
    ASSERT_NE(asExact, nullptr);
    ASSERT_NE(asExact->approximation(), nullptr);
    EXPECT_TRUE(asExact->approximation()->evalPoint({0.5, 1}).isEqualTo(surface->evalPoint({0.5, 1}), kTolerance));

    // One of no radius builds nothing and cannot be written in the exact form.
    ACIS::File none;
    read(none, 21500,
         "{ helix_spl_line 21201 F 0 F 1 F 0 F 1 I I 0 0 0 0 0 0 0 1 0 0 0 1 0 0 0 0 null_surface null_surface "
         "nullbs nullbs 0 0 1 }");
    try {
        none.write(ACIS::TypeVersion::kSat | 20800);
        ADD_FAILURE() << "written without an approximation";
    } catch (const ACIS::ABException& error) {
        EXPECT_EQ(error.code(), ACIS::ErrorCode::Invalid);
    }
}

/// A section curve of a skin as filed at 21500, its numbers 1 to 5 and its parameter curve given.
std::string skinSection(const std::string& parameterCurve)
{
    return "2 3 4 5 1 1 1 straight 0 0 0 1 0 0 I I null_surface nullbs F 211 1 2 1 0 0 1 F straight 0 0 0 1 0 0 I I "
           "1 nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 7 0 0 1 0.5 @8 null_law " +
           parameterCurve;
}

TEST(AcisSplineSurface, ASkinKeepsItsSectionsAndPathsByVersion)
{
    const std::string skin =
        "{ skin_spl_sur 20900 TRUE ARC SKIN 2 " + skinSection("null_pcurve") + " " +
        skinSection("pcurve forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 0.5 1e-09 plane 0 0 0 0 0 1 1 0 0 forward_v "
                    "I I I I } 0 0") +
        " 1 straight 0 0 0 0 1 0 I I " + std::string(kStoredPatch) + " F }";
    ACIS::File file;
    const auto* surface = dynamic_cast<const ACIS::Skin_spl_sur*>(read(file, 21500, skin));
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->tokens().empty());
    EXPECT_TRUE(surface->option(ACIS::Skin_spl_sur::TwoPlusOneSurface));
    EXPECT_TRUE(surface->option(ACIS::Skin_spl_sur::ArcLength));
    EXPECT_FALSE(surface->option(ACIS::Skin_spl_sur::Perpendicular));
    ASSERT_EQ(surface->sectionCount(), 2u);
    // The first number is filed last.
    EXPECT_EQ(surface->sectionAt(0).value(0), 1);
    EXPECT_EQ(surface->sectionAt(0).value(1), 2);
    EXPECT_EQ(surface->sectionAt(0).parameterCurve().subtype(), nullptr);
    EXPECT_NE(dynamic_cast<const ACIS::Exp_par_cur*>(surface->sectionAt(1).parameterCurve().subtype()), nullptr);
    ASSERT_EQ(surface->pathCount(), 1u);
    EXPECT_NE(surface->approximation(), nullptr);
    EXPECT_NE(flat(satOf(file)).find("{ skin_spl_sur 20900 TRUE ARC SKIN 2 2 3 4 5 1 1 1 straight"), std::string::npos);
    ACIS::File text;
    text.read(file.write(ACIS::TypeVersion::kSat | 21500));
    EXPECT_EQ(satOf(text), satOf(file));
    ACIS::File binary;
    binary.read(file.write(ACIS::TypeVersion::kSab | 21500));
    EXPECT_EQ(satOf(binary), satOf(file));
    // Before 21200 under its short word, each section with the surface it lies on: none, by its word.
    const std::string older = flat(satOf(file, 20800));
    EXPECT_NE(older.find("{ skinsur TRUE ARC SKIN 2 2 3 4 5 1 straight"), std::string::npos) << older;
    EXPECT_NE(older.find("0 0 1 null_surface 0.5 @8 null_law"), std::string::npos) << older;
    ACIS::File again;
    ASSERT_NO_THROW(again.read(file.write(ACIS::TypeVersion::kSat | 20800)));
}

TEST(AcisSplineSurface, ALawSurfaceKeepsItsLawsAndIsAnExactSurfaceBefore400)
{
    const std::string laws = "@1 X 0 1 @3 X+1 0 ";
    ACIS::File file;
    const auto* surface = dynamic_cast<const ACIS::Law_spl_sur*>(
        read(file, 21500, "{ lawsur 20900 " + laws + std::string(kStoredPatch) + " F }"));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->law().expression(), "X");
    ASSERT_EQ(surface->furtherLawCount(), 1u);
    EXPECT_EQ(surface->furtherLaw(0).expression(), "X+1");
    ACIS::File binary;
    binary.read(file.write(ACIS::TypeVersion::kSab | 21500));
    EXPECT_EQ(satOf(binary), satOf(file));
    EXPECT_NE(flat(satOf(file, 21200)).find("{ lawsur 20900 @1 X"), std::string::npos);
    EXPECT_NE(flat(satOf(file, 300)).find("{ exactsur nubs 1 1 "), std::string::npos);

    // Before version 500 its own ranges come first and hold.
    std::string stored(kStoredPatch);
    stored.erase(0, stored.find(' ') + 1);
    ACIS::File old;
    surface =
        dynamic_cast<const ACIS::Law_spl_sur*>(read(old, 400, "{ lawsur 0 1 2 3 1 X 0 1 3 X+1 0 " + stored + " }"));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->uRange().upperBound(), 1);
    EXPECT_EQ(surface->vRange().lowerBound(), 2);
    EXPECT_NE(flat(satOf(old, 400)).find("{ lawsur 0 1 2 3 1 X"), std::string::npos) << flat(satOf(old, 400));
}

TEST(AcisSplineSurface, APartOfASurfaceIsItsSurfacesApproximation)
{
    ACIS::File file;
    const auto* sub = read(file, 700, "{ subsur F 0 F 1 F 0 F 1 spline forward " + std::string(kPatch) + " I I I I }");
    const PvGeNurbSurface* surface = sub->approximation();
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->evalPoint({0.5, 0.5}).isEqualTo({0.5, 0.5, 0.25}, kTolerance));
    // A part of itself, through a "ref" to its own number, has none, and asking does not hang.
    ACIS::File itself;
    EXPECT_EQ(read(itself, 700, "{ subsur F 0 F 1 F 0 F 1 spline forward { ref 0 } I I I I }")->approximation(),
              nullptr);
    // Over a plane, none either.
    ACIS::File plane;
    EXPECT_EQ(read(plane, 700, "{ subsur F 0 F 1 F 0 F 1 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I }")->approximation(),
              nullptr);
}

TEST(AcisSplineSurface, APipeSweepsItsCircleAlongItsSpine)
{
    struct Case {
        const char* what;
        std::string spine;
        /// Angle 0 of each section faces its point at the spine's parameter.
        std::string zeroCurve;
        /// The spine's point at a parameter.
        PvGePoint3d (*centre)(double);
        double from, to;
    };
    const Case cases[] = {
        // A straight spine: a cylinder.
        {"straight", "straight 0 0 0 0 0 1 F 0 F 3", "straight 10 0 0 0 0 1 I I",
         [](double t) { return PvGePoint3d(0, 0, t); }, 0, 3},
        // A quarter of a circle of radius 5, whose whole circle the spine is: a torus, its tube exact at the
        // section rows and close between them.
        {"curved", "ellipse 0 0 0 0 0 1 5 0 0 1 F 0 F 1.5707963267948966", "ellipse 0 0 0 0 0 1 10 0 0 1 I I",
         [](double t) { return PvGePoint3d(5 * std::cos(t), 5 * std::sin(t), 0); }, 0, 2 * kPi},
    };
    for (const Case& one : cases) {
        for (const double radius : {0.5, -0.5}) {
            SCOPED_TRACE(std::string(one.what) + (radius < 0 ? ", negative radius" : ""));
            ACIS::File file;
            const auto* pipe = read(file, 700,
                                    "{ pipesur " + std::to_string(radius) + " " + one.spine + " " + one.zeroCurve +
                                        " I I " + std::string(kNoApproximation) + " }");
            const PvGeNurbSurface* surface = pipe->approximation();
            ASSERT_NE(surface, nullptr);
            const PvGeSurfaceEnvelope envelope = surface->getEnvelope();
            EXPECT_NEAR(envelope.u.lowerBound(), -kPi, 1e-12);
            EXPECT_NEAR(envelope.u.upperBound(), kPi, 1e-12);
            for (int i = 0; i <= 8; ++i) {
                const double u = -kPi + i * kPi / 4;
                for (int j = 0; j <= 6; ++j) {
                    const double v =
                        envelope.v.lowerBound() + j * (envelope.v.upperBound() - envelope.v.lowerBound()) / 6;
                    const PvGePoint3d point = surface->evalPoint({u, v});
                    // Within a hair of the tube about the spine.
                    double nearest = HUGE_VAL;
                    for (int k = 0; k <= 1000; ++k)
                        nearest =
                            std::min(nearest, point.distanceTo(one.centre(one.from + k * (one.to - one.from) / 1000)));
                    EXPECT_NEAR(nearest, 0.5, 2e-3) << u << " " << v;
                }
            }
            // At the start, angle 0 points at the zero curve, whatever the radius' sign.
            const PvGePoint3d start = surface->evalPoint({0, envelope.v.lowerBound()});
            EXPECT_TRUE(start.isEqualTo(one.centre(one.from) + PvGeVector3d(0.5, 0, 0), PvGeTolerance(1e-9, 1e-9)));
            // The sign turns the circle round: a quarter turn goes the other way.
            const PvGePoint3d quarter = surface->evalPoint({kPi / 2, envelope.v.lowerBound()});
            const PvGeVector3d tangent = (one.centre(one.from + 1e-6) - one.centre(one.from)).normal();
            const PvGeVector3d turn = PvGeVector3d(1, 0, 0).crossProduct(quarter - one.centre(one.from));
            EXPECT_GT(turn.dotProduct(tangent) * radius, 0);
        }
    }
    // A pipe without its zero curve's direction builds none.
    ACIS::File degenerate;
    EXPECT_EQ(read(degenerate, 700,
                   "{ pipesur 0.5 straight 0 0 0 0 0 1 F 0 F 3 straight 0 0 0 0 0 1 I I I I " +
                       std::string(kNoApproximation) + " }")
                  ->approximation(),
              nullptr);
}

TEST(AcisSplineSurface, KindsThatBuildNothingHaveNoApproximation)
{
    for (const std::string& subtype : std::vector<std::string>{
             "{ vertexblendsur 0 7 0.001 }",
             "{ tubesur " + std::string(kNoApproximation) + " 0.5 straight 0 0 0 0 0 1 I I }",
             "{ sumsur straight 0 0 0 1 0 0 I I straight 0 0 0 0 1 0 I I 0 0 0 none I I I I OPEN OPEN NON_SINGULAR "
             "NON_SINGULAR 0 0 0 0 0 0 }"}) {
        SCOPED_TRACE(subtype);
        ACIS::File file;
        const ACIS::SplineSurfaceSubtype* kind = read(file, 700, subtype);
        EXPECT_EQ(kind->approximation(), nullptr);
        EXPECT_EQ(splineOf(file).librarySurface(), nullptr);
    }
}

TEST(AcisSplineSurface, ASumOfMoreControlPointsThanABuiltSurfaceTakesHasNone)
{
    // Two polylines of 1,100 points each would make a net of 1,210,000.
    const auto polyline = [](const char* along) {
        constexpr int kPoints = 1100;
        std::string curve = "intcurve forward { exactcur full nubs 1 open " + std::to_string(kPoints);
        for (int i = 0; i < kPoints; ++i)
            curve += " " + std::to_string(i) + " 1";
        for (int i = 0; i < kPoints; ++i)
            curve +=
                std::string(" ") + (along[0] == 'x' ? std::to_string(i) + " 0 0" : "0 " + std::to_string(i) + " 0");
        return curve + " 0 null_surface null_surface nullbs nullbs I I 0 0 0 F 0 F 1 } I I";
    };
    ACIS::File file;
    const auto start = std::chrono::steady_clock::now();
    const auto* sum = read(file, 700,
                           "{ sumsur " + polyline("x") + " " + polyline("y") + " 0 0 0 none I I I I OPEN OPEN " +
                               "NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }");
    EXPECT_EQ(sum->approximation(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(AcisSplineSurface, RefusesDamagedKindsInBoundedTime)
{
    struct Case {
        const char* what;
        std::string subtype;
        ACIS::ErrorCode code;
        int version = 700;
    };
    const Case cases[] = {
        {"a curve of no known word", "{ tubesur " + std::string(kNoApproximation) + " 0.5 spiral 0 0 0 }",
         ACIS::ErrorCode::Invalid},
        {"a boundary of no known word", "{ vertexblendsur 1 square 7 0.001 }", ACIS::ErrorCode::Invalid},
        {"a boundary count of 2^31 - 1", "{ vertexblendsur 2147483647 7 0.001 }", ACIS::ErrorCode::Malformed},
        {"a negative boundary count", "{ vertexblendsur -1 7 0.001 }", ACIS::ErrorCode::Malformed},
        {"a summary count of 2^31 - 1",
         "{ exactsur summary 2147483647 0 1 0 0 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F 0 F 1 F 0 F 1 }",
         ACIS::ErrorCode::Malformed},
        {"a save level of no known word", "{ exactsur partial }", ACIS::ErrorCode::Malformed},
        {"a sweep whose base gives no bounded u range",
         "{ sweepsur " + std::string(kSweepFields) + " " + std::string(kNullLaws) +
             " none I I F 0 F 1 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }",
         ACIS::ErrorCode::Invalid},
        {"a sweep whose summary has no knots",
         "{ sweepsur " + std::string(kSweepFields) + " " + std::string(kNullLaws) +
             " summary 0 0 0 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }",
         ACIS::ErrorCode::Invalid},
        {"a sweep's flag of no known word", "{ sweepsur perpendicular }", ACIS::ErrorCode::Malformed},
        {"a net's U count of 2^31 - 1", "{ netsur 2147483647 0.5 straight 0 0 0 1 0 0 I I }",
         ACIS::ErrorCode::Malformed},
        {"a net's negative V count", "{ netsur 0 -1 }", ACIS::ErrorCode::Malformed},
        {"a section table of 2^31 - 1 rows",
         "{ loft_spl_sur 21201 1 0.5 1 straight 0 0 0 1 0 0 I I 212 2147483647 2147483647 1 2 3 }",
         ACIS::ErrorCode::Malformed, 21200},
        {"a section table of a negative count", "{ loft_spl_sur 21201 1 0.5 1 straight 0 0 0 1 0 0 I I 212 -1 0 }",
         ACIS::ErrorCode::Malformed, 21200},
        {"a loft's section count of 2^31 - 1", "{ loft_spl_sur 2147483647 0.5 }", ACIS::ErrorCode::Malformed},
        {"a blend support's word in capitals", "{ rbblnsur @11 BLENDSUPSUR }", ACIS::ErrorCode::Invalid},
        {"a skin's section count of 2^31 - 1", "{ skin_spl_sur 20900 TRUE ARC SKIN 2147483647 }",
         ACIS::ErrorCode::Malformed, 21500},
        {"a skin's path count of 2^31 - 1", "{ skin_spl_sur 20900 TRUE ARC SKIN 0 2147483647 }",
         ACIS::ErrorCode::Malformed, 21500},
        {"a skin's negative path count", "{ skin_spl_sur 20900 TRUE ARC SKIN 0 -3 }", ACIS::ErrorCode::Malformed,
         21500},
        {"a skin section's parameter curve of no known word",
         "{ skin_spl_sur 20900 TRUE ARC SKIN 1 " + skinSection("qcurve") + " }", ACIS::ErrorCode::Invalid, 21500},
        {"a law surface's law count of 2^31 - 1", "{ lawsur 20900 @1 X 0 2147483647 @1 X 0 }",
         ACIS::ErrorCode::Malformed, 21500},
        {"a helix line cut short", "{ helix_spl_line 21201 F 0 F 1 F 0 }", ACIS::ErrorCode::Malformed, 21500},
        {"a blend radius of no known word",
         "{ rbblnsur " + std::string(kBlendSupports) + " 0.5 0.5 single_radius constant 1 }", ACIS::ErrorCode::Invalid},
        {"a closed loft's end of no known kind",
         "{ cl_loft_spl_sur " + std::string(kNoApproximation) + " straight 0 0 0 1 0 0 I I 0 F F 2 0 0 1 I I }",
         ACIS::ErrorCode::Invalid},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const auto start = std::chrono::steady_clock::now();
        ACIS::File file;
        try {
            read(file, one.version, one.subtype);
            ADD_FAILURE() << "read without an error";
        } catch (const ACIS::ABException& error) {
            EXPECT_EQ(error.code(), one.code);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

} // namespace
