#include "app/ui/Controls.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

QPushButton* makeButton(const QString& text, std::function<void()> onClick)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

QDialogButtonBox* makeOkCancel(QDialog& dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

QTreeWidget* makeRowList(const QStringList& columns)
{
    auto* list = new QTreeWidget;
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setTextElideMode(Qt::ElideMiddle);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

QStringList columnTexts(const QTreeWidget& list, int column)
{
    QStringList texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts.append(list.topLevelItem(row)->text(column));
    return texts;
}

void removeSelectedRows(QTreeWidget& list)
{
    const QList<QTreeWidgetItem*> selected = list.selectedItems();
    list.clearSelection();
    qDeleteAll(selected);
}

QLabel* makeTitle(int pixelSize)
{
    auto* title = new QLabel("Draftlume");
    QFont font("Tahoma");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet("color: navy");
    return title;
}

QLabel* makePlainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void showWarning(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox::warning(owner, caption, text);
}

std::optional<QString> browseForFolder(QWidget* owner, const QString& title)
{
    const QString folder = QFileDialog::getExistingDirectory(owner, title);
    if (folder.isEmpty() || QDir(folder).isRoot())
        return std::nullopt;
    return folder;
}

QLayout* withBrowseButton(QLineEdit& edit, const QString& title)
{
    auto* row = new QHBoxLayout;
    row->addWidget(&edit);
    row->addWidget(makeButton("Browse...", [&edit, title] {
        if (const std::optional<QString> folder = browseForFolder(&edit, title))
            edit.setText(*folder);
    }));
    return row;
}
