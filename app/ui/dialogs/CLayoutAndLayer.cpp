#include "app/ui/dialogs/CLayoutAndLayer.h"

#include "app/convert/LayoutExport.h"
#include "app/ui/Controls.h"
#include "app/ui/QtStrings.h"
#include "app/ui/dialogs/CRastelloView.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/PvError.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

constexpr double kZoomStep = 2.0;
/// Where each layer's row keeps the layer's id.
constexpr int kLayerIdRole = Qt::UserRole;

QListWidget* makeCheckList()
{
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

QListWidgetItem* addCheckedRow(QListWidget& list, const QString& text, bool checked)
{
    auto* row = new QListWidgetItem(text, &list);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return row;
}

} // namespace

CLayoutAndLayer::CLayoutAndLayer(QWidget* parent, PvDbDatabase& drawing, const std::filesystem::path& file,
                                 RgbColor background)
    : QDialog(parent), m_drawing(drawing), m_layoutList(makeCheckList()), m_layerList(makeCheckList()),
      m_preview(new CRastelloView(drawing, background)), m_doNotShow(new QCheckBox("Do not show at next conversion"))
{
    setWindowTitle("Select layout and layer to export");
    auto* path = new QLineEdit(pathToQString(file));
    path->setReadOnly(true);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton("Convert", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Layout List"), 0, 0);
    grid->addWidget(m_layoutList, 1, 0);
    grid->addWidget(new QLabel("Layer List"), 2, 0);
    grid->addWidget(m_layerList, 3, 0);
    grid->addWidget(m_preview, 0, 1, 4, 1);
    grid->addLayout(makeToolButtons(), 4, 1);
    grid->addWidget(new QLabel("File Path"), 5, 0);
    grid->addWidget(path, 5, 1);
    grid->addWidget(m_doNotShow, 6, 0);
    grid->addWidget(buttons, 6, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    resize(900, 560);

    // A drawing with nothing to draw has nothing to choose: its export fails, and the log says so.
    if (!isDrawingEmpty(m_drawing)) {
        fillLayoutList();
        fillLayerList();
    }
    connect(m_layoutList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* row) { showLayout(row); });
    // A click beside the rows takes the selection away: the layout shown stays the one selected.
    connect(m_layoutList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_layoutList->selectedItems().isEmpty() && m_layoutList->currentItem())
            m_layoutList->currentItem()->setSelected(true);
    });
    connect(m_layerList, &QListWidget::itemChanged, this, [this](QListWidgetItem* row) { switchLayer(row); });
    // A click on a layer's name switches it as a click on its box does; the box switches itself, before the click
    // is heard. Each click of a double click counts.
    const auto noteCheck = [this](QListWidgetItem* row) { m_checkBeforeClick = row->checkState(); };
    connect(m_layerList, &QListWidget::itemPressed, this, noteCheck);
    connect(m_layerList, &QListWidget::itemDoubleClicked, this, noteCheck);
    connect(m_layerList, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
        if (row->checkState() == m_checkBeforeClick)
            row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    m_preview->setMouseMode(CRastelloView::MouseMode::Pan);
    m_preview->createPreviewDevice();
}

QLayout* CLayoutAndLayer::makeToolButtons()
{
    auto* row = new QHBoxLayout;
    row->addWidget(makeButton("Zoom In", [this] { m_preview->zoom(kZoomStep); }));
    row->addWidget(makeButton("Zoom Out", [this] { m_preview->zoom(1 / kZoomStep); }));
    row->addWidget(makeButton("Pan", [this] { m_preview->setMouseMode(CRastelloView::MouseMode::Pan); }));
    row->addWidget(
        makeButton("Zoom Window", [this] { m_preview->setMouseMode(CRastelloView::MouseMode::ZoomWindow); }));
    row->addWidget(makeButton("Zoom Fit", [this] { m_preview->zoomExtents(); }));
    row->addStretch();
    return row;
}

/// In tab order, all checked, the current one selected.
void CLayoutAndLayer::fillLayoutList()
{
    m_layoutIds = chosenLayouts(m_drawing, LayoutChoice::All);
    const PvDbObjectId current = pvDbGetLayoutIdOfBlock(pvDbActiveLayoutBlockId(m_drawing));
    for (const PvDbObjectId layoutId : m_layoutIds) {
        const auto layout = layoutId.safeOpenObject<PvDbLayout>();
        QListWidgetItem* row = addCheckedRow(*m_layoutList, toQString(layout->getLayoutName()), true);
        if (layoutId == current)
            m_layoutList->setCurrentItem(row);
    }
}

/// In table order, checked where the layer is on; each layer learns whether anything is drawn on it.
void CLayoutAndLayer::fillLayerList()
{
    const auto table = m_drawing.getLayerTableId().safeOpenObject<PvDbLayerTable>();
    table->generateUsageData();
    for (PvDbSymbolTableIterator next(*table); !next.done(); next.step()) {
        const auto layer = pvCast<PvDbLayerTableRecord>(next.getRecord());
        if (!layer)
            continue;
        QListWidgetItem* row = addCheckedRow(*m_layerList, toQString(layer->getName()), !layer->isOff());
        row->setData(kLayerIdRole, QVariant::fromValue(reinterpret_cast<quintptr>(layer->objectId().stub())));
    }
}

/// A layout that cannot be made current leaves the preview as it was.
void CLayoutAndLayer::showLayout(QListWidgetItem* row)
{
    const int index = row ? m_layoutList->row(row) : -1;
    if (index < 0 || index >= static_cast<int>(m_layoutIds.size()))
        return;
    try {
        pvDbSetCurrentLayout(m_drawing, m_layoutIds[index]);
    } catch (const PvError&) {
        return;
    }
    m_preview->createPreviewDevice();
}

void CLayoutAndLayer::switchLayer(QListWidgetItem* row)
{
    const auto stub = reinterpret_cast<PvDbStub*>(row->data(kLayerIdRole).value<quintptr>());
    const auto layer = PvDbObjectId(stub).safeOpenObject<PvDbLayerTableRecord>(PvDbOpenMode::Write);
    const bool isOff = row->checkState() != Qt::Checked;
    if (layer->isOff() == isOff)
        return;
    layer->setOff(isOff);
    m_preview->redraw();
}

DrawingChoice CLayoutAndLayer::choice() const
{
    DrawingChoice chosen{.converts = result() == QDialog::Accepted, .stopsAsking = m_doNotShow->isChecked()};
    for (int row = 0; row < m_layoutList->count(); ++row) {
        if (m_layoutList->item(row)->checkState() == Qt::Checked)
            chosen.layouts.push_back(m_layoutIds[row]);
    }
    return chosen;
}
