/// The values that a variable accepts.
#pragma once

#include <cstdint>
#include <string_view>

class PvDbDatabase;
class PvDbVarValue;

/// The symbol table or dictionary that must hold the object a variable refers to.
enum class PvDbVarContainer : std::uint8_t {
    Block,
    DimStyle,
    Layer,
    Linetype,
    TextStyle,
    Ucs,
    DetailViewStyle,
    Material,
    MLeaderStyle,
    MLineStyle,
    PlotStyleName,
    SectionViewStyle,
    TableStyle,
    VisualStyle,
};

/// A test of a value. Whatever the test, reals and coordinates must be finite.
struct PvDbVarRule {
    enum class Test : std::uint8_t { Any, Range, NotNegative, Positive, PointMode, JogAngle, LineWeight, Id, IdOrNull };

    Test test = Test::Any;
    PvDbVarContainer container = PvDbVarContainer::Block; ///< Of the two id tests.
    double lower = 0;                                     ///< Of Range and JogAngle; both limits are included.
    double upper = 0;

    static constexpr PvDbVarRule any() { return {}; }
    static constexpr PvDbVarRule range(double lower, double upper) { return {Test::Range, {}, lower, upper}; }
    static constexpr PvDbVarRule notNegative() { return {Test::NotNegative}; }
    static constexpr PvDbVarRule positive() { return {Test::Positive}; }
    static constexpr PvDbVarRule pointMode() { return {Test::PointMode}; }
    static constexpr PvDbVarRule lineWeight() { return {Test::LineWeight}; }
    static constexpr PvDbVarRule id(PvDbVarContainer container) { return {Test::Id, container}; }
    static constexpr PvDbVarRule idOrNull(PvDbVarContainer container) { return {Test::IdOrNull, container}; }

    /// From 5 to 90 degrees.
    static constexpr PvDbVarRule jogAngle() { return {Test::JogAngle, {}, 0.08726646259971647, 1.5707963267948966}; }

    /// Ids are looked for in `database`, or in their own when that is null. A missing dictionary is created.
    bool accepts(const PvDbVarValue& value, PvDbDatabase* database = nullptr) const;

    /// Throws PvError_InvalidSysvarValue, with `name` and the limits of a range, unless the value is accepted.
    void validate(std::u16string_view name, const PvDbVarValue& value, PvDbDatabase* database = nullptr) const;
};
