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

void CConvertInfoDlg::appendLog(const QString& line)
{
    m_log->appendPlainText(line);
}

void CConvertInfoDlg::showFailure(const QString& reason)
{
    m_failure->setText(reason);
    m_failure->setVisible(!reason.isEmpty());
}
