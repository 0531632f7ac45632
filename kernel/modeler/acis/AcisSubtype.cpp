#include "kernel/modeler/acis/AcisSubtype.h"

#include "kernel/modeler/acis/AcisEntity.h"
#include "kernel/modeler/acis/AcisFile.h"

#include <algorithm>
#include <array>

namespace ACIS {
namespace {

constexpr std::string_view kReferenceWord = "ref";

/// The words of the intersection and exact curves, short and long forms: their B-spline approximation is read.
constexpr std::array kIntCurveWords = {
    "exactcur",      "exact_int_cur", "surfintcur",     "int_int_cur",        "offsetintcur",     "offset_int_cur",
    "lawintcur",     "law_int_cur",   "bldcur",         "blend_int_cur",      "parcur",           "par_int_cur",
    "offintcur",     "off_int_cur",   "perspsil",       "persp_silh_int_cur", "projcur",          "proj_int_cur",
    "surfcur",       "surf_int_cur",  "helix_int_cur",  "helixintcur",        "blndsprngcur",     "subsetintcur",
    "offsurfintcur", "parasil",       "spring_int_cur", "subset_int_cur",     "off_surf_int_cur", "para_silh_int_cur",
};

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

bool isIntCurveWord(std::string_view word)
{
    return std::ranges::any_of(kIntCurveWords, [word](std::string_view known) { return equalsNoCase(known, word); });
}

constexpr EnumName kBsFormNames[] = {{0, "open"}, {1, "closed"}, {2, "periodic"}, {3, "unknown"}};
constexpr EnumName kSaveLevelNames[] = {{0, "full"}, {1, "summary"}, {2, "none"}};
constexpr std::string_view kNullSpline = "nullbs";
constexpr std::string_view kRationalSpline = "nurbs";
constexpr int kBsFormByEnumVersion = 200;
/// The least bytes that one number takes in either form: a digit and a blank.
constexpr std::size_t kMinNumberBytes = 2;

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

} // namespace

void SUBTYPE_OBJECT::transfer(AUXStream& stream)
{
    stream.unknownTokens(m_tokens);
}

void SUBTYPE_OBJECT::resolve(File& file)
{
    for (Token& token : m_tokens)
        if (token.kind == Tag::Pointer)
            file.resolvePointer(token.pointer);
}

void BS3_Curve::transfer(AUXStream& stream)
{
    stream.keyword(m_typeName);
    if (equalsNoCase(m_typeName, kNullSpline))
        return;
    const bool rational = equalsNoCase(m_typeName, kRationalSpline);

    std::int32_t degree = m_curve ? m_curve->degree() : 1;
    stream.integer(degree);
    if (degree < 1 || degree > kMaxDegree)
        fail(ErrorCode::Malformed);
    if (stream.version() >= kBsFormByEnumVersion) {
        stream.enumeration(m_form, kBsFormNames);
    } else {
        std::string name{kBsFormNames[m_form].name};
        stream.keyword(name);
        const auto* known = std::ranges::find_if(kBsFormNames, [&](const EnumName& n) { return n.name == name; });
        if (known == std::end(kBsFormNames))
            fail(ErrorCode::Malformed);
        m_form = known->value;
    }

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
                            (rational ? 4 : 3) * kMinNumberBytes);
            knots.insert(knots.end(), multiplicity, value);
        }
        const std::int64_t pointCount = static_cast<std::int64_t>(knots.size()) - (degree + 1);
        if (pointCount < degree + 1)
            fail(ErrorCode::Malformed);
        std::vector<PvGePoint3d> points(static_cast<std::size_t>(pointCount));
        std::vector<double> weights(rational ? points.size() : 0);
        for (std::size_t i = 0; i < points.size(); ++i) {
            stream.real(points[i].x);
            stream.real(points[i].y);
            stream.real(points[i].z);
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
        PvGePoint3d point = m_curve->controlPointAt(i);
        stream.real(point.x);
        stream.real(point.y);
        stream.real(point.z);
        if (rational) {
            double weight = m_curve->weightAt(i);
            stream.real(weight);
        }
        stream.newLine();
    }
}

void IntCurveSubtype::transfer(AUXStream& stream)
{
    if (stream.version() >= Version::kTrailingFlag)
        stream.integer(m_formatVersion);
    if (stream.version() >= Version::kSaveLevel) {
        int level = static_cast<int>(m_level);
        stream.enumeration(level, kSaveLevelNames);
        m_level = static_cast<SaveLevel>(level);
    } else {
        m_level = SaveLevel::Full;
    }
    if (m_level == SaveLevel::Full) {
        m_curve.transfer(stream);
        stream.real(m_fitTolerance);
    }
    SUBTYPE_OBJECT::transfer(stream);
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
    SUBTYPE_OBJECT& subtype = isIntCurveWord(word) ? file.addSubtype(std::make_unique<IntCurveSubtype>(word))
                                                   : file.addSubtype(std::make_unique<SUBTYPE_OBJECT>(word));
    subtype.setNumber(file.nextSubtypeNumber());
    subtype.transfer(stream);
    stream.subRecordEnd();
    return &subtype;
}

void writeSubtype(SUBTYPE_OBJECT* subtype, AUXStreamOut& stream)
{
    if (!subtype)
        fail(ErrorCode::Invalid);
    File& file = stream.file();
    stream.subRecordBegin();
    if (subtype->number() >= 0) {
        std::string word{kReferenceWord};
        stream.keyword(word);
        std::int32_t number = subtype->number();
        stream.integer(number);
    } else {
        std::string word = subtype->word();
        stream.keyword(word);
        subtype->setNumber(file.nextSubtypeNumber());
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
