#include "app/ui/pages/CConvertInfoDlg.h"

#include "app/ui/Controls.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

CConvertInfoDlg::CConvertInfoDlg(std::function<void()> startConversion, std::function<void()> viewOutputFolder)
    : m_log(new QPlainTextEdit), m_failure(makePlainLabel())
{
    m_log->setReadOnly(true);
    m_failure->setObjectName("failure");
    m_failure->setStyleSheet("color: firebrick");
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* group = new QGroupBox("Conversion Information");
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(m_log);
    inGroup->addWidget(m_failure);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton("Start Conversion", std::move(startConversion)));
    buttons->addWidget(makeButton("View Output Folder", std::move(viewOutputFolder)));
    buttons->addStretch();

    QVBoxLayout& column = columnUnderBanner("Conversion");
    column.addWidget(group);
    column.addLayout(buttons);
    showFailure({});
}

/// Each line is a paragraph of the widget's text, which joins them by "\n" where a Windows edit has "\r\n": the
/// same lines for the user. Appending shows the last line, so that a long batch can be followed as it runs.
void CConvertInfoDlg::appendLog(const QString& line)
{
    m_log->appendPlainText(line);
}

void CConvertInfoDlg::showFailure(const QString& reason)
{
    m_failure->setText(reason);
    m_failure->setVisible(!reason.isEmpty());
}
