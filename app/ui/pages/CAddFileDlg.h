/// The page that collects the drawings to convert.
#pragma once

#include "app/ui/pages/WizardPage.h"

class QTreeWidget;

class CAddFileDlg : public WizardPage
{
public:
    CAddFileDlg();

    /// In the order of the list.
    std::vector<std::filesystem::path> files() const;
    bool validate() override;

private:
    void selectFiles();
    void selectFolder();
    /// Passes over those that are listed already, under whatever name.
    void addPaths(const std::vector<std::filesystem::path>& paths);

    QTreeWidget* m_list;
};
