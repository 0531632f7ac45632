#include "app/ui/CConvertThread.h"

#include "app/ui/QtStrings.h"
#include "app/ui/dialogs/CLayoutAndLayer.h"
#include "app/ui/dialogs/CPasswordDlg.h"
#include "app/ui/pages/CConvertInfoDlg.h"

#include <QtDebug>

CConvertThread::CConvertThread(CConvertInfoDlg& logPage) : m_logPage(logPage)
{
    m_onWorker.moveToThread(&m_thread);
    m_thread.start();
}

CConvertThread::~CConvertThread()
{
    m_thread.quit();
    m_thread.wait();
}

/// The batch takes the list as it stands now. It cannot change before the batch ends, since the wizard leaves
/// neither the log page nor the window while a batch runs, so a copy converts what a live list would.
void CConvertThread::start(std::vector<std::filesystem::path> files, ConversionOptions options)
{
    if (std::exchange(m_converting, true))
        return;
    m_logPage.showFailure({});
    m_background = options.background;
    QMetaObject::invokeMethod(&m_onWorker, [this, files = std::move(files), options = std::move(options)] {
        m_converter.runBatch(files, options, *this);
        QMetaObject::invokeMethod(&m_onInterface, [this] { m_converting = false; });
    });
}

void CConvertThread::appendLog(const PvString& line)
{
    QMetaObject::invokeMethod(&m_onInterface, [this, text = toQString(line)] { m_logPage.appendLog(text); });
}

void CConvertThread::reportFailure(const PvString& reason)
{
    QMetaObject::invokeMethod(&m_onInterface, [this, text = toQString(reason)] { m_logPage.showFailure(text); });
}

void CConvertThread::reportWarning(const PvString& message)
{
    qWarning().noquote() << toQString(message);
}

std::optional<PvString> CConvertThread::askPassword(const PvString& fileName)
{
    std::optional<PvString> password;
    const auto ask = [&] {
        CPasswordDlg dialog(&m_logPage, toQString(fileName));
        if (dialog.exec() == QDialog::Accepted)
            password = toPvString(dialog.password());
    };
    QMetaObject::invokeMethod(&m_onInterface, ask, Qt::BlockingQueuedConnection);
    return password;
}

DrawingChoice CConvertThread::chooseLayouts(PvDbDatabase& drawing, const std::filesystem::path& file)
{
    DrawingChoice choice;
    const auto ask = [&] {
        CLayoutAndLayer dialog(&m_logPage, drawing, file, m_background);
        dialog.exec();
        choice = dialog.choice();
    };
    QMetaObject::invokeMethod(&m_onInterface, ask, Qt::BlockingQueuedConnection);
    return choice;
}
