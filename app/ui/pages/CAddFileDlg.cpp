#include "app/ui/pages/CAddFileDlg.h"

#include "app/ui/Controls.h"
#include "app/ui/QtStrings.h"
#include "app/ui/dialogs/CSelectFolderDlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <set>

namespace {

enum Column { kFileName, kFullPath };
constexpr int kFileNameWidth = 180;

/// A row keeps its path as bytes, since not every file name is valid text.
constexpr int kPathRole = Qt::UserRole;

constexpr auto kFileFilters = "Drawing Files(*.dwg *.dxf *.dwf);;DWG Files(*.dwg);;DXF Files(*.dxf);;DWF Files(*.dwf);;"
                              "All Files(*)";

} // namespace

CAddFileDlg::CAddFileDlg() : m_list(makeRowList({"File", "Full Path"}))
{
    m_list->setColumnWidth(kFileName, kFileNameWidth);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton("Select File(s)...", [this] { selectFiles(); }));
    buttons->addWidget(makeButton("Select Folder...", [this] { selectFolder(); }));
    buttons->addStretch();
    buttons->addWidget(makeButton("Remove", [this] { removeSelectedRows(*m_list); }));
    buttons->addWidget(makeButton("Clear", [this] { m_list->clear(); }));

    QVBoxLayout& column = columnUnderBanner("Input files");
    column.addWidget(m_list);
    column.addLayout(buttons);
}

std::vector<std::filesystem::path> CAddFileDlg::files() const
{
    std::vector<std::filesystem::path> paths;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        paths.emplace_back(m_list->topLevelItem(row)->data(kFullPath, kPathRole).toByteArray().toStdString());
    return paths;
}

bool CAddFileDlg::validate()
{
    if (m_list->topLevelItemCount() > 0)
        return true;
    showWarning(this, "Please input file for convert.");
    return false;
}

void CAddFileDlg::selectFiles()
{
    std::vector<std::filesystem::path> paths;
    for (const QString& name : QFileDialog::getOpenFileNames(this, {}, {}, kFileFilters))
        paths.push_back(toPath(name));
    addPaths(paths);
}

void CAddFileDlg::selectFolder()
{
    CSelectFolderDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    addPaths(scanFolder(dialog.folder(), dialog.search()));
    QApplication::restoreOverrideCursor();
}

void CAddFileDlg::addPaths(const std::vector<std::filesystem::path>& paths)
{
    std::set<std::filesystem::path> listed;
    for (const std::filesystem::path& path : files())
        listed.insert(identityOf(path));
    for (const std::filesystem::path& path : paths) {
        if (!listed.insert(identityOf(path)).second)
            continue;
        auto* row = new QTreeWidgetItem(m_list, {pathToQString(path.filename()), pathToQString(path)});
        row->setData(kFullPath, kPathRole, QByteArray(path.c_str()));
    }
}
