/// The last page, which starts the conversion and shows its log.
#pragma once

#include "app/ui/pages/WizardPage.h"

#include <functional>

class QLabel;
class QPlainTextEdit;

class CConvertInfoDlg : public WizardPage
{
public:
    CConvertInfoDlg(std::function<void()> startConversion, std::function<void()> viewOutputFolder);

    void appendLog(const QString& line);
    /// Under the log. An empty reason clears it.
    void showFailure(const QString& reason);

private:
    QPlainTextEdit* m_log;
    QLabel* m_failure;
};
