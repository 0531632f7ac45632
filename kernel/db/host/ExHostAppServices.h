/// A host that is ready for use: it prints progress, and knows the font files that it has been shown.
#pragma once

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/gi/fonts/PvTtfDescriptor.h"

#include <iosfwd>

/// Prints a line for about every percent of an operation.
class ExProgressMeter : public PvDbHostAppProgressMeter
{
public:
    /// Quiet without a stream.
    explicit ExProgressMeter(std::ostream* output) : m_output(output) {}

    void start(PvStringView message) override;
    void setLimit(std::size_t steps) override;
    void meterProgress() override;
    void stop() override;
    /// It prints its lines and nothing else.
    bool looksAtDrawing() const override { return false; }

private:
    void print(const PvString& line) const;

    std::ostream* m_output;
    std::size_t m_limit = 0;
    std::size_t m_count = 0;
    std::size_t m_countLastPrinted = 0;
};

class ExHostAppServices : public PvDbHostAppServices
{
public:
    /// Progress goes to the stream, usually the standard output, if there is one.
    explicit ExHostAppServices(std::ostream* progressOutput = nullptr) : m_meter(progressOutput) {}

    PvDbHostAppProgressMeter& progressMeter() override { return m_meter; }
    /// A font that has a file name and no typeface is not answered but remembered: its typeface can then be found
    /// although it is not installed.
    PvString findTrueTypeFontFile(const PvTtfDescriptor& font) override;

private:
    void rememberFontFile(const PvString& fileName);
    const PvTtfDescriptor* findRemembered(const PvTtfDescriptor& font) const;

    ExProgressMeter m_meter;
    /// The latest first; their file names are paths.
    std::vector<PvTtfDescriptor> m_fonts;
};
