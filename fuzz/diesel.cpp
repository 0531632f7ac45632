// DIESEL expressions, evaluated against a variable of their own making: the input's first bytes, up to a backslash
// and the byte after it, are the text of the variable V, which GETVAR and EVAL may reach; the rest is the expression,
// as UTF-8, at most 4 KiB in all. Seeds: an expression of each function, and the DIESEL texts of the real drawings.
#include "kernel/db/services/diesel/PvDieselEvaluator.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

constexpr std::size_t kMostInput = 4096;
constexpr std::size_t kMostVariableText = 300;

class FuzzedService : public PvDieselService
{
public:
    explicit FuzzedService(PvString variable) : m_variable(std::move(variable)) {}

    bool getVariable(PvStringView name, PvString& text) override
    {
        if (name == u"CLAYER")
            text = u"0";
        else if (name == u"V")
            text = m_variable;
        else
            return false;
        return true;
    }
    UnitSettings getUnitSettings() override { return {}; }
    bool getEnvironment(PvStringView, PvString&) override { return false; }

private:
    PvString m_variable;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMostInput)
        return -1;
    FuzzedDataProvider input(data, size);
    FuzzedService service(PvString::fromUtf8(input.ConsumeRandomLengthString(kMostVariableText)));
    const PvString expression = PvString::fromUtf8(input.ConsumeRemainingBytesAsString());
    const PvDieselResult result = pvDieselEvaluate(expression.view(), service);
    // The result must fit the buffer that evaluations have always had.
    if (result.text.size() >= kPvDieselBufferSize)
        std::abort();
    return 0;
}
