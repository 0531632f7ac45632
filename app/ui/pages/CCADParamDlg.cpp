#include "app/ui/pages/CCADParamDlg.h"

#include "app/convert/DrawingSearch.h"
#include "app/ui/Controls.h"
#include "app/ui/QtStrings.h"
#include "app/ui/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>

CCADParamDlg::CCADParamDlg()
    : m_layouts(new QComboBox), m_area(new QComboBox), m_lineweights(new QCheckBox("Enable lineweight")),
      m_removeHiddenLines(new QCheckBox("Remove hidden line")),
      m_chooseEachTime(new QCheckBox("Select layout and layer during conversion")),
      m_searchList(makeRowList({"Search Directory"}))
{
    const ConversionOptions defaults;
    m_layouts->addItems({"Model Space", "Paper Space", "Active Layout", "All Layouts"});
    m_area->addItems({"Zoom Fit", "Layout", "Last Saved View"});
    m_lineweights->setChecked(defaults.lineweights);
    m_removeHiddenLines->setChecked(defaults.removeHiddenLines);

    m_chooseEachTime->setChecked(defaults.choosesLayoutsPerDrawing);

    auto* form = new QFormLayout;
    form->addRow("Layout", m_layouts);
    form->addRow("Export Area", m_area);
    form->addRow(m_lineweights);
    form->addRow(m_removeHiddenLines);
    form->addRow(m_chooseEachTime);

    QVBoxLayout& column = columnUnderBanner("Drawing options");
    column.addLayout(form);
    column.addWidget(makeSearchGroup(), 1);
}

QWidget* CCADParamDlg::makeSearchGroup()
{
    for (const QString& folder : Settings::readSearchPaths())
        m_searchList->addTopLevelItem(new QTreeWidgetItem({folder}));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(makeButton("Add...", [this] { addSearchFolder(); }));
    buttons->addWidget(makeButton("Remove", [this] { removeSearchFolders(); }));
    buttons->addStretch();

    auto* group = new QGroupBox("Shx font, Xref block search paths");
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_searchList);
    row->addLayout(buttons);
    return group;
}

void CCADParamDlg::collect(ConversionOptions& options) const
{
    options.layouts = static_cast<LayoutChoice>(m_layouts->currentIndex());
    options.area = static_cast<ExportArea>(m_area->currentIndex());
    options.lineweights = m_lineweights->isChecked();
    options.removeHiddenLines = m_removeHiddenLines->isChecked();
    options.choosesLayoutsPerDrawing = m_chooseEachTime->isChecked();
    for (const QString& folder : searchFolders())
        options.searchFolders.push_back(toPath(folder));
}

QStringList CCADParamDlg::searchFolders() const
{
    return columnTexts(*m_searchList, 0);
}

void CCADParamDlg::addSearchFolder()
{
    const std::optional<QString> folder = browseForFolder(this, "Select Input Directory");
    if (!folder)
        return;
    for (const QString& listed : searchFolders())
        if (identityOf(toPath(listed)) == identityOf(toPath(*folder)))
            return;
    m_searchList->addTopLevelItem(new QTreeWidgetItem({folder->trimmed()}));
    Settings::saveSearchPaths(searchFolders());
}

void CCADParamDlg::removeSearchFolders()
{
    removeSelectedRows(*m_searchList);
    Settings::saveSearchPaths(searchFolders());
}
