/// An observer of a batch that keeps what it was told, and a converter to run batches with.
#pragma once

#include "app/convert/BatchConverter.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TemporaryFolder;

class RecordingObserver : public ConversionObserver
{
public:
    void appendLog(const PvString& line) override { log.push_back(line.toUtf8()); }
    void reportFailure(const PvString& reason) override { failures.push_back(reason.toUtf8()); }
    void reportWarning(const PvString& message) override { warnings.push_back(message.toUtf8()); }
    std::optional<PvString> askPassword(const PvString&) override { return std::nullopt; }
    DrawingChoice chooseLayouts(PvDbDatabase& drawing, const std::filesystem::path& file) override
    {
        ++choiceCount;
        return chooser ? chooser(drawing, file) : DrawingChoice{};
    }

    /// Answers for the user; without it every drawing is skipped.
    std::function<DrawingChoice(PvDbDatabase&, const std::filesystem::path&)> chooser;
    int choiceCount = 0;
    std::vector<std::string> log;
    std::vector<std::string> failures;
    std::vector<std::string> warnings;
};

/// Runs one batch with these options, in a kernel of its own, and answers what the observer heard.
RecordingObserver convert(std::vector<std::filesystem::path> files, ConversionOptions options);
/// Writes the file of that name into the folder and converts it alone into the folder's "out", emptied first.
RecordingObserver convertInto(const TemporaryFolder& folder, const std::filesystem::path& name, std::string_view bytes,
                              ConversionOptions options);
