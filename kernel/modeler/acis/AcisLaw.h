/// The laws that curve and surface subtypes carry: an expression as text, with the data its formula refers to (a
/// placement, a curve with two values, a surface with two ranges). They are kept to be written back; nothing
/// evaluates them.
#pragma once

#include "kernel/modeler/acis/AcisStream.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ACIS {

/// One datum of a law, filed by its name.
class LawData
{
public:
    virtual ~LawData();
    virtual std::string_view typeName() const = 0;
    virtual void transfer(AUXStream& stream) = 0;
};

/// A law: its expression and, unless it is the null law, its data.
class LawDef
{
public:
    static constexpr std::string_view kNullLaw = "null_law";

    LawDef();
    ~LawDef();
    LawDef(LawDef&&) noexcept;
    LawDef& operator=(LawDef&&) noexcept;

    const std::string& expression() const { return m_expression; }
    /// The law of an expression, with no data.
    void setExpression(std::string expression);
    /// The constant law, and the law of a constant vector, with their numbers as six significant digits in the
    /// C form: "0.5", "VEC(1.5,0,2)".
    void setConstant(double value);
    void setVector(double x, double y, double z);
    std::size_t dataCount() const { return m_data.size(); }
    const LawData& dataAt(std::size_t index) const { return *m_data[index]; }
    void transfer(AUXStream& stream);

private:
    std::string m_expression{kNullLaw};
    std::vector<std::unique_ptr<LawData>> m_data;
};

} // namespace ACIS
