/// Runs batches off the user-interface thread, so that the wizard stays responsive.
#pragma once

#include "app/convert/BatchConverter.h"

#include <QThread>

class CConvertInfoDlg;

/// One thread serves all batches, since the kernel keeps its OpenGL context between them.
class CConvertThread : private ConversionObserver
{
public:
    /// The page shows the log, and owns the dialogs that a batch opens.
    explicit CConvertThread(CConvertInfoDlg& logPage);
    ~CConvertThread() override;

    bool isConverting() const { return m_converting; }
    /// Does nothing while a batch runs.
    void start(std::vector<std::filesystem::path> files, ConversionOptions options);

private:
    void appendLog(const PvString& line) override;
    void reportFailure(const PvString& reason) override;
    void reportWarning(const PvString& message) override;
    std::optional<PvString> askPassword(const PvString& fileName) override;
    /// Opens the dialog of layouts and layers over the log, while the batch waits.
    DrawingChoice chooseLayouts(PvDbDatabase& drawing, const std::filesystem::path& file) override;

    CConvertInfoDlg& m_logPage;
    BatchConverter m_converter;
    QThread m_thread;
    QObject m_onWorker;
    QObject m_onInterface;
    bool m_converting = false;      ///< Touched by the user-interface thread only.
    RgbColor m_background = kWhite; ///< Of the batch that runs.
};
