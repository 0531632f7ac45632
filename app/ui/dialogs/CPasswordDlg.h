/// Asks for the password of an encrypted drawing.
#pragma once

#include <QDialog>

class QLineEdit;

class CPasswordDlg : public QDialog
{
public:
    CPasswordDlg(QWidget* owner, const QString& fileName);

    /// In upper case, as drawings store it, and without spaces around it.
    QString password() const;

private:
    QLineEdit* m_password;
};
