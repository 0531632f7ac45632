/// The wizard: five pages, and the buttons that step through them.
#pragma once

#include "app/ui/CConvertThread.h"

#include <QWidget>

class CAddFileDlg;
class QPushButton;
class QStackedWidget;
class WizardPage;

/// While a batch runs it neither changes pages nor closes.
class CPlotvaneDlg : public QWidget
{
public:
    CPlotvaneDlg();

    bool isConverting() const { return m_worker.isConverting(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLayout* makeButtonRow();
    WizardPage& page(int index) const;
    ConversionOptions options() const;

    void showPage(int index);
    void goBack();
    void goOn();
    void showHelp();
    void viewOutputFolder() const;

    QStackedWidget* m_pages;
    CAddFileDlg* m_filesPage;
    CConvertInfoDlg* m_logPage;
    QPushButton* m_previous;
    QPushButton* m_next;
    CConvertThread m_worker;
};
