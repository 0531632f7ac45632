#include "app/ui/dialogs/CSelectFolderDlg.h"

#include "app/ui/Controls.h"
#include "app/ui/QtStrings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

namespace {

QCheckBox* makeChecked(const QString& text)
{
    auto* box = new QCheckBox(text);
    box->setChecked(true);
    return box;
}

} // namespace

CSelectFolderDlg::CSelectFolderDlg(QWidget* owner)
    : QDialog(owner), m_dwg(makeChecked("DWG Files")), m_dxf(makeChecked("DXF Files")), m_dwf(makeChecked("DWF Files")),
      m_folder(new QLineEdit), m_subfolders(makeChecked("Search Subfolder"))
{
    constexpr int kFolderEditWidth = 280;
    setWindowTitle("Select a folder for search");
    m_folder->setMinimumWidth(kFolderEditWidth);

    auto* kinds = new QGroupBox("Search Type(s)");
    auto* row = new QHBoxLayout(kinds);
    for (QCheckBox* kind : {m_dwg, m_dxf, m_dwf})
        row->addWidget(kind);

    auto* form = new QFormLayout(this);
    form->addRow(kinds);
    form->addRow("Folder Path", withBrowseButton(*m_folder, "Select Input Folder"));
    form->addRow(m_subfolders);
    form->addRow(makeOkCancel(*this));
    m_folder->setFocus();
}

std::filesystem::path CSelectFolderDlg::folder() const
{
    return toPath(QFileInfo(m_folder->text().trimmed()).absoluteFilePath());
}

DrawingSearch CSelectFolderDlg::search() const
{
    return {m_dwg->isChecked(), m_dxf->isChecked(), m_dwf->isChecked(), m_subfolders->isChecked()};
}

void CSelectFolderDlg::accept()
{
    const QString folder = m_folder->text().trimmed();
    if (folder.isEmpty())
        showWarning(this, "Please input a folder!");
    else if (!QFileInfo::exists(folder))
        showWarning(this, "The folder path does not exist!");
    else
        QDialog::accept();
}
