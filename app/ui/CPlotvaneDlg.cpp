#include "app/ui/CPlotvaneDlg.h"

#include "app/ui/Artwork.h"
#include "app/ui/Controls.h"
#include "app/ui/QtStrings.h"
#include "app/ui/pages/CAddFileDlg.h"
#include "app/ui/pages/CCADParamDlg.h"
#include "app/ui/pages/CConvertInfoDlg.h"
#include "app/ui/pages/CImageParamDlg.h"
#include "app/ui/pages/CWelcomDlg.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

CPlotvaneDlg::CPlotvaneDlg()
    : m_pages(new QStackedWidget), m_filesPage(new CAddFileDlg),
      m_logPage(new CConvertInfoDlg([this] { m_worker.start(m_filesPage->files(), options()); },
                                    [this] { viewOutputFolder(); })),
      m_previous(makeButton("Previous", [this] { goBack(); })), m_next(makeButton("Next", [this] { goOn(); })),
      m_worker(*m_logPage)
{
    constexpr QSize kStartSize(660, 480);
    setWindowTitle("Draftlume");
    setWindowIcon(applicationIcon());

    m_pages->addWidget(new CWelcomDlg);
    m_pages->addWidget(m_filesPage);
    m_pages->addWidget(new CCADParamDlg);
    m_pages->addWidget(new CImageParamDlg);
    m_pages->addWidget(m_logPage);

    auto* rule = new QFrame;
    rule->setFrameStyle(int{QFrame::HLine} | int{QFrame::Sunken});
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_pages);
    column->addWidget(rule);
    column->addLayout(makeButtonRow());

    resize(kStartSize);
    showPage(0);
    m_next->setFocus();
}

QLayout* CPlotvaneDlg::makeButtonRow()
{
    QPushButton* help = makeButton("Help", [this] { showHelp(); });
    help->setShortcut(QKeySequence::HelpContents);
    m_previous->setShortcut(QKeySequence::Back);
    m_next->setShortcut(QKeySequence::Forward);

    auto* row = new QHBoxLayout;
    row->addWidget(help);
    row->addStretch();
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(makeButton("Exit", [this] { close(); }));
    return row;
}

WizardPage& CPlotvaneDlg::page(int index) const
{
    return *static_cast<WizardPage*>(m_pages->widget(index));
}

ConversionOptions CPlotvaneDlg::options() const
{
    ConversionOptions options;
    for (int index = 0; index < m_pages->count(); ++index)
        page(index).collect(options);
    return options;
}

void CPlotvaneDlg::showPage(int index)
{
    m_pages->setCurrentIndex(index);
    m_previous->setEnabled(index > 0);
    m_next->setEnabled(index < m_pages->count() - 1);
}

void CPlotvaneDlg::goBack()
{
    if (!isConverting())
        showPage(m_pages->currentIndex() - 1);
}

void CPlotvaneDlg::goOn()
{
    if (!isConverting() && page(m_pages->currentIndex()).validate())
        showPage(m_pages->currentIndex() + 1);
}

void CPlotvaneDlg::showHelp()
{
    const QString file = QCoreApplication::applicationDirPath() + "/Plotvane.chm";
    if (QFile::exists(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    else
        showWarning(this, "Cannot find help file: Plotvane.chm");
}

void CPlotvaneDlg::viewOutputFolder() const
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(pathToQString(options().outputFolder)));
}

void CPlotvaneDlg::closeEvent(QCloseEvent* event)
{
    event->setAccepted(!isConverting());
}

/// Escape leaves only from the welcome page, where no choice can be lost.
void CPlotvaneDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel) && m_pages->currentIndex() == 0)
        close();
    else
        QWidget::keyPressEvent(event);
}
