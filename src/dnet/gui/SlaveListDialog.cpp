#include "dnet/gui/SlaveListDialog.h"

#include "common/ProjectFiles.h"
#include "common/gui/Messages.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "dnet/CatalogueUse.h"
#include "dnet/DroppedRows.h"
#include "dnet/SlaveList.h"
#include "dnet/gui/SlaveListModel.h"
#include "eds/gui/CataloguePickerDialog.h"
#include "ui_SlaveListDialog.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>

#include <limits>

namespace qs {
namespace {

// Edits a cell as free single-line text of any length.
class SlaveCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }
};

constexpr int kRowHeight = 21;
constexpr int kColumnWidths[SlaveListModel::ColumnCount] = { 45, 65, 75, 75, 255 };

} // namespace

SlaveListDialog::SlaveListDialog(const Workspace& workspace, QWidget* parent)
    : ui::FormDialog(parent, "FDNet")
    , m_ui(std::make_unique<Ui::SlaveListDialog>())
    , m_workspace(workspace)
    , m_catalogue(new CataloguePickerDialog(workspace, this))
{
    setModal(true);
}

SlaveListDialog::~SlaveListDialog() = default;

void SlaveListDialog::buildForm()
{
    m_model = new SlaveListModel(this);
    m_ui->setupUi(this);
    setUpGrid();

    connect(m_ui->bitbtn1, &QPushButton::clicked, this, &SlaveListDialog::save);
    // Cancel discards without asking; Escape and the close button ask first.
    connect(m_ui->bitbtn2, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    ui::pressWithCtrlReturn(*m_ui->bitbtn1);
    // The buttons are no auto-default ones, so that Return in the grid edits
    // a cell; a focused button takes Return itself.
    for (QPushButton* button : { m_ui->bitbtn1, m_ui->bitbtn2, m_ui->Btn_Catalogue })
        ui::pressWithReturnWhenFocused(*button);
    connect(m_ui->Btn_Catalogue, &QPushButton::clicked, this, &SlaveListDialog::fillFromCatalogue);
}

void SlaveListDialog::setUpGrid()
{
    QTableView& grid = *m_ui->ASG;
    grid.setModel(m_model);
    grid.setItemDelegate(new SlaveCellDelegate(this));
    for (int column = 0; column < SlaveListModel::ColumnCount; ++column)
        grid.setColumnWidth(column, kColumnWidths[column]);
    // The header row is as high as the data rows.
    grid.horizontalHeader()->setMinimumSectionSize(0);
    grid.horizontalHeader()->setFixedHeight(kRowHeight);
    grid.verticalHeader()->setMinimumSectionSize(0);
    grid.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid.verticalHeader()->setDefaultSectionSize(kRowHeight);
    ui::leaveGridAtEnds(grid);

    auto* clear = new QAction(QStringLiteral("Clear"), &grid);
    clear->setObjectName(QStringLiteral("ClearCells"));
    clear->setShortcut(QKeySequence(Qt::Key_Delete));
    // Only while the grid itself has the focus: an open editor keeps its Delete.
    clear->setShortcutContext(Qt::WidgetShortcut);
    grid.addAction(clear);
    connect(clear, &QAction::triggered, this, &SlaveListDialog::clearSelectedCells);
}

void SlaveListDialog::clearSelectedCells()
{
    QModelIndexList cells = m_ui->ASG->selectionModel()->selectedIndexes();
    if (cells.isEmpty() && m_ui->ASG->currentIndex().isValid())
        cells.append(m_ui->ASG->currentIndex());
    for (const QModelIndex& cell : cells) {
        if (m_model->flags(cell).testFlag(Qt::ItemIsEditable))
            m_model->setData(cell, QString());
    }
}

void SlaveListDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        load();
}

void SlaveListDialog::load()
{
    // Emptying the grid also drops an editor left open by a cancelled showing.
    m_model->setRows(SlaveList {});
    const SlaveListLoad loaded = loadSlaveList(m_workspace.DNetFile);
    ui::showUnhandledError(loaded.error);
    m_model->setRows(loaded.rows); // after an error, the rows read before it
    m_loaded = loaded.rows;
    m_readCompletely = loaded.readCompletely();
    m_ui->ASG->setCurrentIndex(m_model->index(0, SlaveListModel::IdColumn));
    m_ui->ASG->scrollToTop();
    m_ui->ASG->setFocus();
}

void SlaveListDialog::save()
{
    // Pressing OK is not always a focus change (a shortcut, a click that
    // does not take the focus): the text being typed is taken here.
    ui::commitOpenEditor(*m_ui->ASG);
    const SlaveList& rows = m_model->rows();
    if (ui::showCheckMessage(validateSlaveList(rows)))
        return;
    // Saving keeps only the rows before the first empty ID; the user decides
    // whether the text below it may go.
    if (const auto dropped = rowsDroppedOnSave(rows)) {
        if (ui::askToConfirm(ui::qText(droppedRowsMessage(*dropped)), QStringLiteral("Save")) != ui::Answer::Confirm)
            return;
    }
    const std::string& path = m_workspace.DNetFile;
    if (ui::saveEditedFile(path, m_readCompletely, [&] { return saveSlaveList(path, rows); }))
        accept();
}

void SlaveListDialog::fillFromCatalogue()
{
    ui::commitOpenEditor(*m_ui->ASG);
    const QModelIndex current = m_ui->ASG->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    m_catalogue->setTargetRow(row + 1);
    if (m_catalogue->exec() != QDialog::Accepted || !m_catalogue->chosenEntry())
        return;
    const SlaveRow filled = rowFromEntry(m_model->rows()[static_cast<std::size_t>(row)], *m_catalogue->chosenEntry());
    // Cell by cell, as if typed: the ID stays the user's.
    m_model->setData(m_model->index(row, SlaveListModel::InputCountColumn), ui::qText(filled.NB_IN));
    m_model->setData(m_model->index(row, SlaveListModel::OutputCountColumn), ui::qText(filled.NB_OUT));
    m_model->setData(m_model->index(row, SlaveListModel::MnemonicColumn), ui::qText(filled.Mnemonic));
    m_ui->ASG->setCurrentIndex(m_model->index(row, current.isValid() ? current.column() : SlaveListModel::IdColumn));
    m_ui->ASG->setFocus();
}

void SlaveListDialog::reject()
{
    ensureForm();
    ui::commitOpenEditor(*m_ui->ASG);
    if (m_model->rows() != m_loaded && ui::askToDiscardChanges() != ui::Answer::Confirm)
        return;
    QDialog::reject();
}

} // namespace qs
