#include "app/ui/dialogs/CSelectImageBackground.h"

#include "app/ui/Controls.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QRadioButton>

bool CSelectImageBackground::askForWhite(QWidget* owner, bool white)
{
    QDialog dialog(owner);
    dialog.setWindowTitle("Select Background");

    auto* whiteButton = new QRadioButton("White");
    auto* blackButton = new QRadioButton("Black");
    (white ? whiteButton : blackButton)->setChecked(true);
    auto* group = new QGroupBox("Background");
    auto* row = new QHBoxLayout(group);
    row->addWidget(whiteButton);
    row->addWidget(blackButton);

    auto* column = new QVBoxLayout(&dialog);
    column->addWidget(group);
    column->addWidget(makeOkCancel(dialog));
    return dialog.exec() == QDialog::Accepted ? whiteButton->isChecked() : white;
}
