/// Asks for a folder and for the kinds of drawing to look for in it.
#pragma once

#include "app/convert/DrawingSearch.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

class CSelectFolderDlg : public QDialog
{
public:
    explicit CSelectFolderDlg(QWidget* owner);

    std::filesystem::path folder() const;
    DrawingSearch search() const;

    /// Only with a folder that exists.
    void accept() override;

private:
    QCheckBox* m_dwg;
    QCheckBox* m_dxf;
    QCheckBox* m_dwf;
    QLineEdit* m_folder;
    QCheckBox* m_subfolders;
};
