/// The controls and prompts that several pages and dialogs share.
#pragma once

#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

QPushButton* makeButton(const QString& text, std::function<void()> onClick);

/// "OK" and "Cancel", which accept and reject the dialog.
QDialogButtonBox* makeOkCancel(QDialog& dialog);

/// A flat list with headed columns, whose rows are selected whole.
QTreeWidget* makeRowList(const QStringList& columns);
QStringList columnTexts(const QTreeWidget& list, int column);
void removeSelectedRows(QTreeWidget& list);

/// The product's name, bold and navy.
QLabel* makeTitle(int pixelSize);

/// A wrapping label for text that comes from outside, and so is never taken for markup.
QLabel* makePlainLabel(const QString& text = {});

void showWarning(QWidget* owner, const QString& text, const QString& caption = "Warning");

/// Nothing when the user cancels or picks the root folder.
std::optional<QString> browseForFolder(QWidget* owner, const QString& title);

/// The edit beside a "Browse..." button that fills it with a folder.
QLayout* withBrowseButton(QLineEdit& edit, const QString& title);
