#include "kernel/modeler/acis/AcisSubtype.h"

#include "kernel/modeler/acis/AcisEntity.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisLaw.h"
#include "kernel/modeler/acis/AcisSplineSurface.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace ACIS {
namespace {

constexpr std::string_view kReferenceWord = "ref";
/// What a "ref" to a subtype that the file never gave is written with: it reads back as null.
constexpr std::int32_t kNoSubtypeNumber = -1;

/// The words of the intersection and exact curves, short and long forms: their B-spline approximation is read.
constexpr std::array kIntCurveWords = {
    "exactcur",      "exact_int_cur", "surfintcur",     "int_int_cur",        "offsetintcur",     "offset_int_cur",
    "lawintcur",     "law_int_cur",   "bldcur",         "blend_int_cur",      "parcur",           "par_int_cur",
    "offintcur",     "off_int_cur",   "perspsil",       "persp_silh_int_cur", "projcur",          "proj_int_cur",
    "surfcur",       "surf_int_cur",  "helix_int_cur",  "helixintcur",        "blndsprngcur",     "subsetintcur",
    "offsurfintcur", "parasil",       "spring_int_cur", "subset_int_cur",     "off_surf_int_cur", "para_silh_int_cur",
};

template <std::size_t Count>
bool isOneOf(const std::array<const char*, Count>& words, std::string_view word)
{
    return std::ranges::any_of(words, [word](std::string_view known) { return equalsNoCase(known, word); });
}

/// The other spline surfaces, whose fields are kept as tokens.
constexpr std::array kOtherSurfaceWords = {
    "cl_loft_spl_sur",  "loft_spl_sur",
    "sweepsur",         "sweep_spl_sur",
    "sweep_sur",        "rotsur",
    "rot_spl_sur",      "sumsur",
    "sum_spl_sur",      "cylsur",
    "cyl_spl_sur",      "vbl_surf",
    "vertexblendsur",   "rbblnsur",
    "rb_blend_spl_sur", "skin_spl_sur",
    "skinsur",          "pipe_spl_sur",
    "pipesur",          "tapersur",
    "orthosur",         "ortho_spl_sur",
    "swepttapersur",    "swept_tpr_spl_sur",
    "ruledtapersur",    "ruled_tpr_spl_sur",
    "subsur",           "sub_spl_sur",
    "tubesur",          "tube_spl_sur",
    "srfsrfblndsur",    "srf_srf_v_bl_spl_sur",
    "varblendsplsur",   "var_blend_spl_sur",
    "offsur",           "off_spl_sur",
    "netsur",           "net_spl_sur",
    "lawsur",           "law_spl_sur",
    "helix_spl_line",
};
constexpr std::array kParameterCurveWords = {"exp_par_cur", "exppc", "imp_par_cur", "imppc", "lawpc", "law_par_cur"};
/// The parameter curves given by a B-spline of their own.
constexpr std::array kExplicitParameterCurveWords = {"exp_par_cur", "exppc"};
constexpr std::array kImplicitParameterCurveWords = {"imp_par_cur", "imppc"};
constexpr std::array kLawParameterCurveWords = {"law_par_cur", "lawpc"};
/// The tolerance of a law's range.
constexpr double kLawRangeTolerance = 1e-12;

/// The exact spline surfaces, whose fields after their approximation are kept as tokens.
constexpr std::array kExactSurfaceWords = {"exactsur", "exact_spl_sur"};

bool isExactSurfaceWord(std::string_view word)
{
    return isOneOf(kExactSurfaceWords, word);
}

bool isIntCurveWord(std::string_view word)
{
    return isOneOf(kIntCurveWords, word);
}

/// The subtypes whose word alone changes with the version: the long word from version 21200, the short one before.
struct WordForms {
    std::string_view longWord;
    std::string_view shortWord;
    /// Another word read as the subtype, and written as the other two.
    std::string_view alias = {};
};
constexpr WordForms kWordForms[] = {
    {"exact_int_cur", "exactcur"},
    {"int_int_cur", "surfintcur"},
    {"offset_int_cur", "offsetintcur"},
    {"law_int_cur", "lawintcur"},
    {"subset_int_cur", "subsetintcur"},
    {"blend_int_cur", "bldcur"},
    {"par_int_cur", "parcur"},
    {"off_int_cur", "offintcur"},
    {"persp_silh_int_cur", "perspsil"},
    {"off_surf_int_cur", "offsurfintcur"},
    {"proj_int_cur", "projcur"},
    {"para_silh_int_cur", "parasil"},
    {"surf_int_cur", "surfcur"},
    {"spring_int_cur", "blndsprngcur"},
    {"helix_int_cur", "helixintcur"},
    {"exact_spl_sur", "exactsur"},
    {"exp_par_cur", "exppc"},
    {"imp_par_cur", "imppc"},
    {"law_par_cur", "lawpc"},
    {"rot_spl_sur", "rotsur"},
    {"sum_spl_sur", "sumsur"},
    {"sub_spl_sur", "subsur"},
    {"pipe_spl_sur", "pipesur"},
    {"VBL_SURF", "vertexblendsur"},
    {"sweep_spl_sur", "sweepsur"},
    {"net_spl_sur", "netsur"},
    {"rb_blend_spl_sur", "rbblnsur"},
    {"off_spl_sur", "offsur"},
    {"cyl_spl_sur", "cylsur"},
    {"tubesur", "tubesur", "tube_spl_sur"},
    {"skin_spl_sur", "skinsur"},
    {"varblendsplsur", "varblendsplsur", "var_blend_spl_sur"},
    {"srf_srf_v_bl_spl_sur", "srfsrfblndsur"},
};

/// The word that a subtype read under `word` is written with at the version.
std::string wordForVersion(const std::string& word, int version)
{
    const auto forms = std::ranges::find_if(kWordForms, [&](const WordForms& known) {
        return equalsNoCase(known.longWord, word) || equalsNoCase(known.shortWord, word) ||
               (!known.alias.empty() && equalsNoCase(known.alias, word));
    });
    if (forms == std::end(kWordForms))
        return word;
    return std::string(version >= Version::kLongSubtypeNames ? forms->longWord : forms->shortWord);
}

constexpr EnumName kBsFormNames[] = {{0, "open"}, {1, "closed"}, {2, "periodic"}, {3, "unknown"}};
constexpr EnumName kSaveLevelNames[] = {{0, "full"}, {1, "summary"}, {2, "none"}};
constexpr EnumName kExtensionNames[] = {
    {0, "EXTEND_213"}, {1, "EXTEND_213_G2"}, {2, "EXTEND_214_G2"}, {3, "EXTEND_G1"}, {4, "UNEXTENDED"}};
constexpr EnumName kSpringSideNames[] = {{0, "left"}, {1, "middle"}, {2, "right"}};
constexpr LogicalWords kSurfaceSideWords{"surf1", "surf2"};
constexpr LogicalWords kLeftRightWords{"left", "right"};
constexpr EnumName kBsSingularityNames[] = {{0, "none"}, {1, "low"}, {2, "high"}, {3, "both"}};
constexpr std::string_view kNullSpline = "nullbs";
constexpr std::string_view kRationalSpline = "nurbs";
constexpr std::string_view kPolynomialSpline = "nubs";
constexpr int kBsFormByEnumVersion = 200;
/// The least bytes that one number takes in either form: a digit and a blank.
constexpr std::size_t kMinNumberBytes = 2;

/// The coordinates of a control point, one number each.
void transferCoordinates(AUXStream& stream, PvGePoint3d& point)
{
    stream.real(point.x);
    stream.real(point.y);
    stream.real(point.z);
}

void transferCoordinates(AUXStream& stream, PvGePoint2d& point)
{
    stream.real(point.x);
    stream.real(point.y);
}

template <class Point>
constexpr int dimensionOf()
{
    return std::is_same_v<Point, PvGePoint3d> ? 3 : 2;
}

/// Counts the nesting of subtypes while one is read: crafted data could otherwise exhaust the stack.
class NestingScope
{
public:
    explicit NestingScope(File& file) : m_file(file)
    {
        if (++m_file.subtypeDepth() > kMaxSubtypeDepth) {
            --m_file.subtypeDepth();
            fail(ErrorCode::Malformed);
        }
    }
    ~NestingScope() { --m_file.subtypeDepth(); }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

private:
    File& m_file;
};

/// An enumeration from version 200, its name as a keyword before.
void formOrKeyword(AUXStream& stream, int& value, EnumTable names)
{
    if (stream.version() >= kBsFormByEnumVersion) {
        stream.enumeration(value, names);
        return;
    }
    const auto current = std::ranges::find_if(names, [&](const EnumName& n) { return n.value == value; });
    std::string name{current == names.end() ? names.front().name : current->name};
    stream.keyword(name);
    const auto known = std::ranges::find_if(names, [&](const EnumName& n) { return equalsNoCase(n.name, name); });
    if (known == names.end())
        fail(ErrorCode::Malformed);
    value = known->value;
}

SubtypeFamily familyOfWord(std::string_view word)
{
    if (isIntCurveWord(word))
        return SubtypeFamily::Curve;
    if (isExactSurfaceWord(word) || isOneOf(kOtherSurfaceWords, word))
        return SubtypeFamily::Surface;
    if (isOneOf(kParameterCurveWords, word))
        return SubtypeFamily::ParameterCurve;
    return SubtypeFamily::Unknown;
}

template <class Subtype>
std::unique_ptr<IntCurveSubtype> makeIntCurve(const std::string& word)
{
    return std::make_unique<Subtype>(word);
}

struct IntCurveKind {
    std::string_view longWord;
    std::unique_ptr<IntCurveSubtype> (*make)(const std::string&);
};

/// The intersection curves whose own fields are read; the others file none.
constexpr IntCurveKind kIntCurveKinds[] = {
    {"exact_int_cur", makeIntCurve<Exact_int_cur>},
    {"blend_int_cur", makeIntCurve<Blend_int_cur>},
    {"surf_int_cur", makeIntCurve<Surf_int_cur>},
    {"par_int_cur", makeIntCurve<Par_int_cur>},
    {"off_int_cur", makeIntCurve<Off_int_cur>},
    {"persp_silh_int_cur", makeIntCurve<Persp_silh_int_cur>},
    {"para_silh_int_cur", makeIntCurve<Para_silh_int_cur>},
    {"spring_int_cur", makeIntCurve<Spring_int_cur>},
    {"offset_int_cur", makeIntCurve<Offset_int_cur>},
    {"law_int_cur", makeIntCurve<Law_int_cur>},
    {"subset_int_cur", makeIntCurve<Subset_int_cur>},
    {"off_surf_int_cur", makeIntCurve<Off_surf_int_cur>},
    {"proj_int_cur", makeIntCurve<Proj_int_cur>},
    {"helix_int_cur", makeIntCurve<Helix_int_cur>},
};

std::unique_ptr<SUBTYPE_OBJECT> makeSubtype(const std::string& word)
{
    if (isIntCurveWord(word)) {
        const std::string longWord = wordForVersion(word, Version::kLongSubtypeNames);
        for (const IntCurveKind& kind : kIntCurveKinds)
            if (kind.longWord == longWord)
                return kind.make(word);
        return std::make_unique<IntCurveSubtype>(word);
    }
    if (std::unique_ptr<SUBTYPE_OBJECT> surface = makeSplineSurfaceSubtype(word))
        return surface;
    if (isOneOf(kExplicitParameterCurveWords, word))
        return std::make_unique<Exp_par_cur>(word);
    if (isOneOf(kImplicitParameterCurveWords, word))
        return std::make_unique<Imp_par_cur>(word);
    if (isOneOf(kLawParameterCurveWords, word))
        return std::make_unique<Law_par_cur>(word);
    if (familyOfWord(word) == SubtypeFamily::Unknown)
        return std::make_unique<SubUnknown>(word);
    return std::make_unique<SUBTYPE_OBJECT>(word);
}

/// How much of its approximation a subtype files: from version 500 a word, before always all of it.
template <class Level>
void transferSaveLevel(AUXStream& stream, Level& level, EnumTable names)
{
    if (stream.version() < Version::kSaveLevel) {
        level = Level::Full;
        return;
    }
    int value = static_cast<int>(level);
    stream.enumeration(value, names);
    level = static_cast<Level>(value);
}

} // namespace

void SUBTYPE_OBJECT::transfer(AUXStream& stream)
{
    stream.unknownTokens(m_tokens);
}

void SubUnknown::transfer(AUXStream&) {}

std::string SUBTYPE_OBJECT::wordAt(int version) const
{
    return wordForVersion(m_word, version);
}

SubtypeFamily familyOf(const SUBTYPE_OBJECT& subtype)
{
    return familyOfWord(subtype.word());
}

void transferSubtypeOf(AUXStream& stream, SUBTYPE_OBJECT*& subtype, SubtypeFamily family)
{
    transferSubtype(stream, subtype);
    if (subtype && familyOf(*subtype) != family && familyOf(*subtype) != SubtypeFamily::Unknown)
        fail(ErrorCode::Invalid);
}

void SUBTYPE_OBJECT::resolve(File& file)
{
    for (Token& token : m_tokens)
        if (token.kind == Tag::Pointer)
            file.resolvePointer(token.pointer);
}

template <class NurbCurve>
BsCurve<NurbCurve>::BsCurve(const NurbCurve& curve)
    : m_typeName(curve.isRational() ? kRationalSpline : kPolynomialSpline), m_curve(curve)
{}

template <class NurbCurve>
void BsCurve<NurbCurve>::transfer(AUXStream& stream)
{
    using Point = decltype(m_curve->controlPointAt(0));
    stream.keyword(m_typeName);
    if (equalsNoCase(m_typeName, kNullSpline))
        return;
    const bool rational = equalsNoCase(m_typeName, kRationalSpline);

    std::int32_t degree = m_curve ? m_curve->degree() : 1;
    stream.integer(degree);
    if (degree < 1 || degree > kMaxDegree)
        fail(ErrorCode::Malformed);
    formOrKeyword(stream, m_form, kBsFormNames);

    if (stream.isReading()) {
        auto& in = static_cast<AUXStreamIn&>(stream);
        std::int32_t knotCount = 0;
        stream.integer(knotCount);
        in.requireBytes(knotCount, 2 * kMinNumberBytes);
        std::vector<double> knots;
        knots.reserve(static_cast<std::size_t>(knotCount) + 2);
        for (int i = 0; i < knotCount; ++i) {
            double value = 0;
            std::int32_t multiplicity = 0;
            stream.real(value);
            stream.integer(multiplicity);
            // The end knots are filed with the degree as multiplicity; the vector holds them once more.
            if (i == 0 || i == knotCount - 1)
                ++multiplicity;
            if (multiplicity < 1 || multiplicity > degree + 1)
                fail(ErrorCode::Malformed);
            in.requireBytes(static_cast<std::int64_t>(knots.size()) + multiplicity - degree - 1,
                            (dimensionOf<Point>() + (rational ? 1 : 0)) * kMinNumberBytes);
            knots.insert(knots.end(), multiplicity, value);
        }
        const std::int64_t pointCount = static_cast<std::int64_t>(knots.size()) - (degree + 1);
        if (pointCount < degree + 1)
            fail(ErrorCode::Malformed);
        std::vector<Point> points(static_cast<std::size_t>(pointCount));
        std::vector<double> weights(rational ? points.size() : 0);
        for (std::size_t i = 0; i < points.size(); ++i) {
            transferCoordinates(stream, points[i]);
            if (rational) {
                stream.real(weights[i]);
                if (!(weights[i] > 0))
                    fail(ErrorCode::Malformed);
            }
        }
        const PvGeKnotVector knotVector(knots);
        if (!knotVector.isOrdered() || knotVector.last() <= knotVector.first())
            fail(ErrorCode::Malformed);
        m_curve.emplace(degree, knotVector, points, weights);
        return;
    }

    // Writing: the distinct knots, the end ones with one less than the vector holds, split where a multiplicity
    // exceeds the degree.
    PvArray<PvGeKnotVector::Knot> distinct = m_curve->knots().distinctKnots();
    std::vector<PvGeKnotVector::Knot> filed(distinct.begin(), distinct.end());
    --filed.front().multiplicity;
    --filed.back().multiplicity;
    for (std::size_t i = 0; i < filed.size(); ++i) {
        if (filed[i].multiplicity <= degree)
            continue;
        const PvGeKnotVector::Knot rest{filed[i].value, filed[i].multiplicity - degree};
        if (i + 1 < filed.size()) {
            filed[i].multiplicity = degree;
            filed.insert(filed.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest);
        } else {
            filed[i].multiplicity = degree;
            filed.insert(filed.begin() + static_cast<std::ptrdiff_t>(i), rest);
            --i;
        }
    }
    std::int32_t knotCount = static_cast<std::int32_t>(filed.size());
    stream.integer(knotCount);
    stream.newLine();
    for (PvGeKnotVector::Knot& knot : filed) {
        stream.real(knot.value);
        std::int32_t multiplicity = knot.multiplicity;
        stream.integer(multiplicity);
    }
    stream.newLine();
    for (int i = 0; i < m_curve->numControlPoints(); ++i) {
        Point point = m_curve->controlPointAt(i);
        transferCoordinates(stream, point);
        if (rational) {
            double weight = m_curve->weightAt(i);
            stream.real(weight);
        }
        stream.newLine();
    }
}

template class BsCurve<PvGeNurbCurve3d>;
template class BsCurve<PvGeNurbCurve2d>;

Exp_par_cur::~Exp_par_cur() = default;

void Exp_par_cur::transfer(AUXStream& stream)
{
    m_curve.transfer(stream);
    stream.real(m_fitTolerance);
    stream.newLine();
    transferSurfaceDefinition(stream, m_surface);
    stream.newLine();
    transferOwnFields(stream);
    SUBTYPE_OBJECT::transfer(stream);
}

Law_par_cur::Law_par_cur(std::string word)
    : Exp_par_cur(std::move(word)), m_law(std::make_unique<LawDef>()), m_lawRange(kLawRangeTolerance)
{}

Law_par_cur::~Law_par_cur() = default;

void Law_par_cur::transferOwnFields(AUXStream& stream)
{
    m_law->transfer(stream);
    double lower = m_lawRange.lowerBound();
    double upper = m_lawRange.upperBound();
    stream.real(lower);
    stream.real(upper);
    m_lawRange = PvGeInterval(lower, upper, kLawRangeTolerance);
}

Imp_par_cur::Imp_par_cur(std::string word) : SUBTYPE_OBJECT(std::move(word)) {}

Imp_par_cur::~Imp_par_cur() = default;

void Imp_par_cur::transfer(AUXStream& stream)
{
    // The intersection curve's definition, without its word.
    if (!m_curve)
        m_curve = std::make_unique<Intcurve>(stream.file());
    m_curve->transferDefinition(stream);
    stream.logical(m_onFirstSurface, kSurfaceSideWords);
    SUBTYPE_OBJECT::transfer(stream);
}

const IntCurveSubtype* Imp_par_cur::intersection() const
{
    return m_curve ? dynamic_cast<const IntCurveSubtype*>(m_curve->subtype()) : nullptr;
}

const PvGeNurbCurve2d* Imp_par_cur::pcurve() const
{
    const IntCurveSubtype* curve = intersection();
    return curve ? curve->pcurve(m_onFirstSurface ? 0 : 1) : nullptr;
}

const Surface* Imp_par_cur::surface() const
{
    const IntCurveSubtype* curve = intersection();
    return curve ? curve->surface(m_onFirstSurface ? 0 : 1) : nullptr;
}

void Discontinuities::transfer(AUXStream& stream)
{
    for (std::vector<double>& list : lists)
        transferNumbers(stream, list);
}

void transferNumbers(AUXStream& stream, std::vector<double>& numbers)
{
    auto count = static_cast<std::int32_t>(numbers.size());
    stream.integer(count);
    if (stream.isReading()) {
        static_cast<AUXStreamIn&>(stream).requireBytes(count, kMinNumberBytes);
        numbers.resize(static_cast<std::size_t>(count));
    }
    for (double& number : numbers)
        stream.real(number);
    stream.newLine();
}

IntCurveSubtype::IntCurveSubtype(std::string word) : SUBTYPE_OBJECT(std::move(word)) {}

IntCurveSubtype::~IntCurveSubtype() = default;

const Surface* IntCurveSubtype::surface(int which) const
{
    const Surface* surface = m_surfaces[which].get();
    return dynamic_cast<const NullSurface*>(surface) ? nullptr : surface;
}

void IntCurveSubtype::transfer(AUXStream& stream)
{
    if (stream.version() >= Version::kTrailingFlag)
        stream.integer(m_formatVersion);
    transferSaveLevel(stream, m_level, kSaveLevelNames);
    switch (m_level) {
    case SaveLevel::Full:
        m_curve.transfer(stream);
        stream.real(m_fitTolerance);
        break;
    case SaveLevel::Summary:
        transferNumbers(stream, m_summary);
        stream.real(m_fitTolerance);
        stream.enumeration(m_closure, kBigFormNames);
        break;
    case SaveLevel::None:
        stream.interval(m_range);
        stream.enumeration(m_closure, kBigFormNames);
        break;
    }
    stream.newLine();
    transferSupports(stream);
    if (stream.version() >= kSecondRangeVersion)
        stream.interval(m_secondRange);
    if (stream.version() >= kDiscontinuityVersion)
        m_discontinuities.transfer(stream);
    if (stream.version() >= Version::kLongSubtypeNames)
        stream.integer(m_tail);
    transferOwnFields(stream);
    SUBTYPE_OBJECT::transfer(stream);
}

void transferSupports(AUXStream& stream, std::unique_ptr<Surface> (&surfaces)[2], BS2_Curve (&pcurves)[2])
{
    for (std::unique_ptr<Surface>& surface : surfaces) {
        if (!stream.isReading() && !surface)
            surface = std::make_unique<NullSurface>(stream.file());
        transferSurfaceDefinition(stream, surface);
        stream.newLine();
    }
    for (BS2_Curve& pcurve : pcurves)
        pcurve.transfer(stream);
    stream.newLine();
}

void IntCurveSubtype::transferSupports(AUXStream& stream)
{
    ACIS::transferSupports(stream, m_surfaces, m_pcurves);
}

PvGeInterval IntCurveSubtype::range() const
{
    switch (m_level) {
    case SaveLevel::Full:
        if (const PvGeNurbCurve3d* curve = m_curve.curve())
            return PvGeInterval(curve->knots().first(), curve->knots().last());
        return PvGeInterval();
    case SaveLevel::Summary:
        if (m_summary.empty())
            return PvGeInterval();
        return PvGeInterval(m_summary.front(), m_summary.back());
    case SaveLevel::None: break;
    }
    return m_range;
}

std::optional<double> IntCurveSubtype::period() const
{
    const bool periodic = m_level == SaveLevel::Full ? m_curve.form() == BsForm::Periodic
                                                     : m_closure == static_cast<int>(BsForm::Periodic);
    const PvGeInterval whole = range();
    if (!periodic || !(whole.length() > 0))
        return std::nullopt;
    return whole.length();
}

void IntCurveSubtype::setApproximation(const PvGeNurbCurve3d& curve)
{
    m_level = SaveLevel::Full;
    m_curve = BS3_Curve(curve);
}

void IntCurveSubtype::setUnapproximated(const PvGeInterval& range)
{
    m_level = SaveLevel::None;
    m_range = range;
    m_closure = static_cast<int>(BsForm::Open);
}

void IntCurveSubtype::clearShared()
{
    m_level = SaveLevel::None;
    m_curve = BS3_Curve();
    m_summary.clear();
    m_range = PvGeInterval();
    for (std::unique_ptr<Surface>& surface : m_surfaces)
        surface.reset();
    for (BS2_Curve& pcurve : m_pcurves)
        pcurve = BS2_Curve();
}

void Exact_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.version() >= kExtensionRangeVersion)
        stream.interval(m_extensionRange);
    if (stream.version() >= Version::kTrailingFlag) {
        stream.enumeration(m_startExtension, kExtensionNames);
        stream.enumeration(m_endExtension, kExtensionNames);
    }
}

void Blend_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.version() >= kSideVersion)
        stream.logical(m_onFirstSurface, kSurfaceSideWords);
}

void Par_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.version() >= Blend_int_cur::kSideVersion)
        stream.logical(m_onFirstSurface, kSurfaceSideWords);
    if (stream.version() >= kFlagVersion)
        stream.logical(m_flag, kTrueFalseWords);
}

void Off_int_cur::transferOwnFields(AUXStream& stream)
{
    for (double& distance : m_distances)
        stream.real(distance);
}

void Persp_silh_int_cur::transferOwnFields(AUXStream& stream)
{
    stream.position(m_eye);
}

void Para_silh_int_cur::transferOwnFields(AUXStream& stream)
{
    stream.vector(m_direction);
    stream.real(m_value);
}

void Spring_int_cur::transferOwnFields(AUXStream& stream)
{
    if (stream.version() >= Version::kLongSubtypeNames) {
        stream.enumeration(m_side, kSpringSideNames);
        return;
    }
    // Before, only the two sides: the middle is filed as the left.
    bool left = side() != Side::Right;
    stream.logical(left, kLeftRightWords);
    if (stream.isReading())
        m_side = static_cast<int>(left ? Side::Left : Side::Right);
}

void BS3_Surface::readKnots(AUXStreamIn& stream, Direction& direction, PvGeNurbNet::Direction& net)
{
    std::vector<double> knots;
    const std::int32_t count = static_cast<std::int32_t>(direction.knots.size());
    for (std::int32_t i = 0; i < count; ++i) {
        auto& [value, filedMultiplicity] = direction.knots[i];
        stream.real(value);
        stream.integer(filedMultiplicity);
        const std::int32_t multiplicity = filedMultiplicity + (i == 0 || i == count - 1 ? 1 : 0);
        if (multiplicity < 1 || multiplicity > direction.degree + 1)
            fail(ErrorCode::Malformed);
        stream.requireBytes(static_cast<std::int64_t>(knots.size()) + multiplicity, kMinNumberBytes);
        knots.insert(knots.end(), multiplicity, value);
    }
    net.degree = direction.degree;
    net.knots = PvGeKnotVector(knots);
    net.count = static_cast<int>(knots.size()) - direction.degree - 1;
    if (net.count < direction.degree + 1 || !net.knots.isOrdered() || net.knots.last() <= net.knots.first())
        fail(ErrorCode::Malformed);
}

void BS3_Surface::transferKnots(AUXStream& stream, Direction& direction)
{
    stream.newLine();
    for (auto& [value, multiplicity] : direction.knots) {
        stream.real(value);
        stream.integer(multiplicity);
    }
}

BS3_Surface::BS3_Surface(const PvGeNurbSurface& surface) : m_surface(surface)
{
    const PvGeNurbNet& net = surface.getDefinition();
    m_typeName = net.weights.empty() ? kPolynomialSpline : kRationalSpline;
    for (auto [filed, direction] : {std::pair{&m_u, &net.u}, std::pair{&m_v, &net.v}}) {
        filed->degree = direction->degree;
        // Filed as distinct values, the end ones one short.
        PvArray<PvGeKnotVector::Knot> distinct = direction->knots.distinctKnots();
        for (const PvGeKnotVector::Knot& knot : distinct)
            filed->knots.emplace_back(knot.value, knot.multiplicity);
        --filed->knots.front().second;
        --filed->knots.back().second;
    }
    m_points.reserve(net.controlPoints.size());
    for (int j = 0; j < net.v.count; ++j)
        for (int i = 0; i < net.u.count; ++i) {
            m_points.push_back(net.controlPoints[net.controlPointIndex(i, j)]);
            if (!net.weights.empty())
                m_weights.push_back(net.weights[net.controlPointIndex(i, j)]);
        }
}

void BS3_Surface::transfer(AUXStream& stream)
{
    stream.keyword(m_typeName);
    if (equalsNoCase(m_typeName, kNullSpline))
        return;
    const bool rational = equalsNoCase(m_typeName, kRationalSpline);
    stream.integer(m_u.degree);
    stream.integer(m_v.degree);
    for (const std::int32_t degree : {m_u.degree, m_v.degree})
        if (degree < 1 || degree > BS3_Curve::kMaxDegree)
            fail(ErrorCode::Malformed);
    if (rational) {
        stream.keyword(m_rationalDirection);
        if (!equalsNoCase(m_rationalDirection, "both") && !equalsNoCase(m_rationalDirection, "u") &&
            !equalsNoCase(m_rationalDirection, "v"))
            fail(ErrorCode::Invalid);
    }
    formOrKeyword(stream, m_u.form, kBsFormNames);
    formOrKeyword(stream, m_v.form, kBsFormNames);
    formOrKeyword(stream, m_u.singularity, kBsSingularityNames);
    formOrKeyword(stream, m_v.singularity, kBsSingularityNames);

    if (!stream.isReading()) {
        for (Direction* direction : {&m_u, &m_v}) {
            auto count = static_cast<std::int32_t>(direction->knots.size());
            stream.integer(count);
        }
        transferKnots(stream, m_u);
        transferKnots(stream, m_v);
        stream.newLine();
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            stream.real(m_points[i].x);
            stream.real(m_points[i].y);
            stream.real(m_points[i].z);
            if (rational)
                stream.real(m_weights[i]);
            stream.newLine();
        }
        return;
    }

    auto& in = static_cast<AUXStreamIn&>(stream);
    std::int32_t uCount = 0;
    std::int32_t vCount = 0;
    stream.integer(uCount);
    stream.integer(vCount);
    in.requireBytes(static_cast<std::int64_t>(uCount) + vCount, 2 * kMinNumberBytes);
    if (uCount < 0 || vCount < 0)
        fail(ErrorCode::Malformed);
    m_u.knots.resize(static_cast<std::size_t>(uCount));
    m_v.knots.resize(static_cast<std::size_t>(vCount));
    PvGeNurbNet net;
    readKnots(in, m_u, net.u);
    readKnots(in, m_v, net.v);
    const std::int64_t pointCount = static_cast<std::int64_t>(net.u.count) * net.v.count;
    in.requireBytes(pointCount, (rational ? 4 : 3) * kMinNumberBytes);
    m_points.resize(static_cast<std::size_t>(pointCount));
    m_weights.resize(rational ? m_points.size() : 0);
    net.controlPoints.resize(m_points.size());
    net.weights.resize(m_weights.size());
    // Filed with u fastest; the net holds v fastest.
    for (std::size_t n = 0; n < m_points.size(); ++n) {
        stream.real(m_points[n].x);
        stream.real(m_points[n].y);
        stream.real(m_points[n].z);
        const int i = static_cast<int>(n % net.u.count);
        const int j = static_cast<int>(n / net.u.count);
        net.controlPoints[net.controlPointIndex(i, j)] = m_points[n];
        if (rational) {
            stream.real(m_weights[n]);
            if (!(m_weights[n] > 0))
                fail(ErrorCode::Malformed);
            net.weights[net.controlPointIndex(i, j)] = m_weights[n];
        }
    }
    m_surface.emplace(std::move(net));
}

SUBTYPE_OBJECT* readSubtype(AUXStreamIn& stream)
{
    File& file = stream.file();
    const NestingScope nesting(file);
    stream.subRecordBegin();
    std::string word;
    stream.keyword(word);
    if (equalsNoCase(word, kReferenceWord)) {
        std::int32_t number = 0;
        stream.integer(number);
        stream.subRecordEnd();
        return file.findSubtype(number);
    }
    SUBTYPE_OBJECT& subtype = file.addSubtype(makeSubtype(word));
    file.numberSubtype(subtype);
    subtype.transfer(stream);
    stream.subRecordEnd();
    return &subtype;
}

void writeSubtype(SUBTYPE_OBJECT* subtype, AUXStreamOut& stream)
{
    File& file = stream.file();
    stream.subRecordBegin();
    if (!subtype || subtype->number() >= 0) {
        std::string word{kReferenceWord};
        stream.keyword(word);
        std::int32_t number = subtype ? subtype->number() : kNoSubtypeNumber;
        stream.integer(number);
    } else {
        std::string word = subtype->wordAt(stream.version());
        stream.keyword(word);
        file.numberSubtype(*subtype);
        subtype->transfer(stream);
    }
    stream.subRecordEnd();
}

void transferSubtype(AUXStream& stream, SUBTYPE_OBJECT*& subtype)
{
    if (stream.isReading())
        subtype = readSubtype(static_cast<AUXStreamIn&>(stream));
    else
        writeSubtype(subtype, static_cast<AUXStreamOut&>(stream));
}

void resolveTokens(ENTITY& owner, TokenList& tokens)
{
    // Subtype tokens are resolved with the model's subtype list, once each however often they are shared.
    for (Token& token : tokens)
        if (token.kind == Tag::Pointer)
            owner.file().resolvePointer(token.pointer);
}

} // namespace ACIS
