#include "app/ui/dialogs/CPasswordDlg.h"

#include "app/ui/Controls.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

CPasswordDlg::CPasswordDlg(QWidget* owner, const QString& fileName) : QDialog(owner), m_password(new QLineEdit)
{
    setWindowTitle("Input Password");
    m_password->setEchoMode(QLineEdit::Password);

    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel("Please input password for"));
    column->addWidget(makePlainLabel(fileName));
    column->addWidget(m_password);
    column->addWidget(makeOkCancel(*this));
}

QString CPasswordDlg::password() const
{
    QString password = m_password->text().remove(QRegularExpression("^ +| +$"));
    for (QChar& letter : password)
        letter = letter.toUpper();
    return password;
}
