/// "Select layout and layer to export": one drawing before it is converted, with its layouts to choose, its layers
/// to switch on and off, and a preview of the current layout.
#pragma once

#include "app/convert/ConversionObserver.h"
#include "app/convert/ConversionOptions.h"

#include <QDialog>

class CRastelloView;
class QCheckBox;
class QListWidget;
class QListWidgetItem;

/// Lives on the user-interface thread while the batch waits for it. Layers change in the drawing itself, so that
/// the export draws them as the list shows them.
class CLayoutAndLayer : public QDialog
{
public:
    CLayoutAndLayer(QWidget* parent, PvDbDatabase& drawing, const std::filesystem::path& file, RgbColor background);

    /// After the dialog closed: what the user chose.
    DrawingChoice choice() const;

    QListWidget& layoutList() const { return *m_layoutList; }
    QListWidget& layerList() const { return *m_layerList; }
    CRastelloView& preview() const { return *m_preview; }
    QCheckBox& doNotShowCheck() const { return *m_doNotShow; }

private:
    QLayout* makeToolButtons();
    void fillLayoutList();
    void fillLayerList();
    void showLayout(QListWidgetItem* row);
    void switchLayer(QListWidgetItem* row);

    PvDbDatabase& m_drawing;
    QListWidget* m_layoutList;
    QListWidget* m_layerList;
    CRastelloView* m_preview;
    QCheckBox* m_doNotShow;
    PvDbObjectIdArray m_layoutIds;
    /// The check of the layer row that the mouse went down on.
    Qt::CheckState m_checkBeforeClick = Qt::Unchecked;
};
