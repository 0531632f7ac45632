#include "platform/PvPlatformPrinters.h"

namespace {

class NoPrinters final : public PvPrinters
{
public:
    std::optional<std::vector<std::string>> names() const override { return std::vector<std::string>(); }
    std::unique_ptr<PvPrinter> open(const std::string&) const override { return nullptr; }
};

} // namespace

const PvPrinters& pvSystemPrinters()
{
    static const NoPrinters printers;
    return printers;
}
