/// The page of options that govern how each drawing is rendered.
#pragma once

#include "app/ui/pages/WizardPage.h"

class QCheckBox;
class QComboBox;
class QTreeWidget;

class CCADParamDlg : public WizardPage
{
public:
    CCADParamDlg();

    void collect(ConversionOptions& options) const override;

private:
    QWidget* makeSearchGroup();
    QStringList searchFolders() const;
    void addSearchFolder();
    void removeSearchFolders();

    QComboBox* m_layouts;
    QComboBox* m_area;
    QCheckBox* m_lineweights;
    QCheckBox* m_removeHiddenLines;
    QCheckBox* m_chooseEachTime;
    QTreeWidget* m_searchList;
};
