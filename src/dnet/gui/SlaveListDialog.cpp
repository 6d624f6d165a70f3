#include "dnet/gui/SlaveListDialog.h"

#include "common/ProjectFiles.h"
#include "common/gui/GridClipboard.h"
#include "common/gui/Messages.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "dnet/CatalogueUse.h"
#include "dnet/DroppedRows.h"
#include "dnet/SlaveBus.h"
#include "dnet/SlaveList.h"
#include "dnet/gui/SlaveListModel.h"
#include "eds/gui/CataloguePickerDialog.h"
#include "settings/ParGenElements.h"
#include "ui_SlaveListDialog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>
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

QModelIndexList selectedOrCurrent(const QTableView& grid)
{
    QModelIndexList cells = grid.selectionModel()->selectedIndexes();
    if (cells.isEmpty() && grid.currentIndex().isValid())
        cells.append(grid.currentIndex());
    return cells;
}

constexpr int kColumnWidths[SlaveListModel::ColumnCount] = { 45, 65, 75, 75, 255 };

} // namespace

SlaveListDialog::SlaveListDialog(const Workspace& workspace, QWidget* parent)
    : ui::EditDialog(parent, "FDNet")
    , m_ui(std::make_unique<Ui::SlaveListDialog>())
    , m_workspace(workspace)
    , m_catalogue(new CataloguePickerDialog(workspace, this))
    , m_history(
          undoStack(), [this] { return m_model->rows(); }, [this](const SlaveList& rows) { m_model->changeRows(rows); })
{
    setModal(true);
}

SlaveListDialog::~SlaveListDialog() = default;

void SlaveListDialog::buildForm()
{
    m_model = new SlaveListModel(this);
    m_ui->setupUi(this);
    setUpGrid();

    setUpEditing(*m_ui->bitbtn1, *m_ui->bitbtn2);
    // The buttons are no auto-default ones, so that Return in the grid moves
    // down a row; a focused button takes Return itself.
    for (QPushButton* button : { m_ui->bitbtn1, m_ui->bitbtn2, m_ui->Btn_Catalogue })
        ui::pressWithReturnWhenFocused(*button);
    connect(m_ui->Btn_Catalogue, &QPushButton::clicked, this, &SlaveListDialog::fillFromCatalogue);
    // Right of the buttons, as wide as the panel leaves.
    m_busTime = new QLabel(m_ui->Panel1);
    m_busTime->setObjectName(QStringLiteral("LBusTime"));
    m_busTime->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* busTimeRow = new QHBoxLayout(m_ui->Panel1);
    // After the last button, as far from it as the buttons are from each other.
    const int gap = m_ui->Btn_Catalogue->geometry().left() - m_ui->bitbtn2->geometry().right();
    busTimeRow->setContentsMargins(m_ui->Btn_Catalogue->geometry().right() + gap, 2, 8, 2);
    busTimeRow->addWidget(m_busTime);
    // The bus time follows every edit of the rows.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &SlaveListDialog::showBusTime);
    connect(m_model, &QAbstractItemModel::modelReset, this, &SlaveListDialog::showBusTime);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &SlaveListDialog::cellEdited);
}

// Under the grid, beside the buttons: the bus time at the gateway's rate,
// then the first warning (or the other rates); the whole plan in the
// tooltip. The grid keeps the rest of the window.
void SlaveListDialog::showBusTime()
{
    const BusSlaves slaves = busSlaves(m_model->rows());
    const bus::BusPlan plan = bus::planBus(slaves.slaves, m_baudRate);
    std::vector<std::string> notes;
    for (const bus::BusNote& note : plan.notes)
        notes.push_back(note.text);
    if (!slaves.leftOutRows.empty())
        notes.push_back(leftOutText(slaves.leftOutRows));
    const QString summary = ui::qText(plan.summary());
    // "Bus time per scan: 12.6–15.2 ms at 125 kbit/s" and "(250 kbit/s: …)".
    const qsizetype others = summary.indexOf(QStringLiteral(" ("));
    m_busTimeLines = QStringList { summary.left(others) };
    if (notes.empty())
        m_busTimeLines.append(summary.mid(others + 2).chopped(1));
    else
        m_busTimeLines.append(ui::qText(notes.front())
            + (notes.size() > 1 ? QStringLiteral(" (and %1 more)").arg(static_cast<qulonglong>(notes.size() - 1))
                                : QString()));
    QString tip = summary
        + QStringLiteral("\n%1 frames per scan. The slaves' reply delays and the gateway's interscan delay are not "
                         "included.")
              .arg(plan.frames);
    for (const std::string& note : notes)
        tip += QStringLiteral("\n") + ui::qText(note);
    m_busTime->setToolTip(tip);
    showBusTimeLines();
}

void SlaveListDialog::showBusTimeLines()
{
    QStringList shown;
    for (const QString& line : m_busTimeLines)
        shown.append(m_busTime->fontMetrics().elidedText(line, Qt::ElideRight, m_busTime->width()));
    m_busTime->setText(shown.join(QLatin1Char('\n')));
}

void SlaveListDialog::resizeEvent(QResizeEvent* event)
{
    ui::FormDialog::resizeEvent(event);
    if (m_busTime)
        showBusTimeLines();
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
    ui::useSpreadsheetKeys(grid);

    grid.setContextMenuPolicy(Qt::ActionsContextMenu);
    addGridAction("CopyCells", QStringLiteral("Copy"), QKeySequence::Copy, &SlaveListDialog::copyCells);
    addGridAction("PasteCells", QStringLiteral("Paste"), QKeySequence::Paste, &SlaveListDialog::pasteCells);
    addGridAction(
        "ClearCells", QStringLiteral("Clear"), QKeySequence(Qt::Key_Delete), &SlaveListDialog::clearSelectedCells);
    addUndoToMenu(grid);
}

void SlaveListDialog::addGridAction(
    const char* name, const QString& text, const QKeySequence& keys, void (SlaveListDialog::*act)())
{
    auto* action = new QAction(text, m_ui->ASG);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(keys);
    // Only while the grid itself has the focus: an open editor keeps its keys.
    action->setShortcutContext(Qt::WidgetShortcut);
    m_ui->ASG->addAction(action);
    connect(action, &QAction::triggered, this, act);
}

void SlaveListDialog::clearSelectedCells()
{
    const QModelIndexList cells = selectedOrCurrent(*m_ui->ASG);
    m_history.group(
        QStringLiteral("Clear %1")
            .arg(cells.size() == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(cells.size())),
        [&] {
            for (const QModelIndex& cell : cells) {
                if (m_model->flags(cell).testFlag(Qt::ItemIsEditable))
                    m_model->setData(cell, QString());
            }
        });
}

void SlaveListDialog::copyCells()
{
    if (const QString text = ui::tabSeparatedText(*m_ui->ASG); !text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// A block from a spreadsheet or from other rows, at the current cell, as one
// step; nothing unless every cell can take its text.
void SlaveListDialog::pasteCells()
{
    const QList<QStringList> cells = ui::tabSeparatedCells(QGuiApplication::clipboard()->text());
    if (cells.isEmpty())
        return;
    const auto cellName = [](int row, int column) {
        return QStringLiteral("row %1, %2").arg(row + 1).arg(SlaveListModel::columnTitle(column));
    };
    const QModelIndex at = m_ui->ASG->currentIndex();
    const QString refused = m_history.group(
        QStringLiteral("Paste %1")
            .arg(cells.size() == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(cells.size())),
        [&] { return ui::pasteCells(*m_model, at, cells, cellName); });
    if (!refused.isEmpty()) {
        ui::showCheckMessage(refused);
        return;
    }
    // The pasted block stays selected, the current cell at its start.
    int width = 0;
    for (const QStringList& row : cells)
        width = std::max(width, static_cast<int>(row.size()));
    const QModelIndex last = m_model->index(at.row() + static_cast<int>(cells.size()) - 1, at.column() + width - 1);
    m_ui->ASG->selectionModel()->select(QItemSelection(at, last), QItemSelectionModel::ClearAndSelect);
}

// One typed cell: a step named after it.
void SlaveListDialog::cellEdited(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (topLeft != bottomRight)
        return; // a change of all rows, made by undo itself
    m_history.record(
        QStringLiteral("Edit %1 of row %2").arg(SlaveListModel::columnTitle(topLeft.column())).arg(topLeft.row() + 1));
}

void SlaveListDialog::commitTyping()
{
    ui::commitOpenEditor(*m_ui->ASG);
}

bool SlaveListDialog::hasEdits() const
{
    return m_model->rows() != m_loaded;
}

void SlaveListDialog::load()
{
    // Emptying the grid also drops an editor left open by a cancelled showing.
    // The rate the image gives the gateway; a settings file that does not
    // read leaves the default, and Set Communication tells why.
    const pargenfile::ParGenLoad settings = pargenfile::loadParGen(m_workspace.ParGenFile);
    m_baudRate = bus::baudRateOf(settings.texts.numberOr(pargenfile::kBaudRate, 2));
    m_model->setRows(SlaveList {});
    const SlaveListLoad loaded = loadSlaveList(m_workspace.DNetFile);
    ui::showUnhandledError(loaded.error);
    m_model->setRows(loaded.rows); // after an error, the rows read before it
    m_loaded = loaded.rows;
    m_readCompletely = loaded.readCompletely();
    m_history.reset();
    m_ui->ASG->setCurrentIndex(m_model->index(0, SlaveListModel::IdColumn));
    m_ui->ASG->scrollToTop();
    m_ui->ASG->setFocus();
}

std::optional<QString> SlaveListDialog::save()
{
    const SlaveList& rows = m_model->rows();
    if (const std::optional<SlaveListFault> fault = findSlaveListFault(rows)) {
        // The user goes back to the cell to correct.
        const int column = fault->field == &SlaveRow::ID ? SlaveListModel::IdColumn
            : fault->field == &SlaveRow::NB_IN           ? SlaveListModel::InputCountColumn
            : fault->field == &SlaveRow::NB_OUT          ? SlaveListModel::OutputCountColumn
                                                         : SlaveListModel::MnemonicColumn;
        m_ui->ASG->setCurrentIndex(m_model->index(static_cast<int>(fault->row), column));
        m_ui->ASG->setFocus();
        ui::showCheckMessage(ui::qText(fault->message));
        return std::nullopt;
    }
    // Saving keeps only the rows before the first empty ID; the user decides
    // whether the text in the others may go.
    if (const auto dropped = rowsDroppedOnSave(rows)) {
        if (ui::askToConfirm(ui::qText(droppedRowsMessage(*dropped)), QStringLiteral("Save")) != ui::Answer::Confirm)
            return std::nullopt;
    }
    const std::string& path = m_workspace.DNetFile;
    if (!saveFile(path, m_readCompletely, [&] { return saveSlaveList(path, rows); }))
        return std::nullopt;
    const std::size_t slaves = rowsInUse(rows);
    return QStringLiteral("Saved %1: %2")
        .arg(QLatin1String(kDNetFileName),
            slaves == 1 ? QStringLiteral("1 slave") : QStringLiteral("%1 slaves").arg(slaves));
}

void SlaveListDialog::fillFromCatalogue()
{
    ui::commitOpenEditor(*m_ui->ASG);
    const QModelIndex current = m_ui->ASG->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    m_catalogue->setTargetRow(row + 1);
    if (m_catalogue->exec() != QDialog::Accepted || !m_catalogue->chosenEntry())
        return;
    const SlaveRow& before = m_model->rows()[static_cast<std::size_t>(row)];
    const SlaveRow filled = rowFromEntry(before, *m_catalogue->chosenEntry());
    // Cell by cell, as if typed, as one step: the ID stays the user's.
    m_history.group(QStringLiteral("Catalogue pick for row %1").arg(row + 1), [&] {
        m_model->setData(m_model->index(row, SlaveListModel::InputCountColumn), ui::qText(filled.NB_IN));
        m_model->setData(m_model->index(row, SlaveListModel::OutputCountColumn), ui::qText(filled.NB_OUT));
        m_model->setData(m_model->index(row, SlaveListModel::MnemonicColumn), ui::qText(filled.Mnemonic));
    });
    if (filled.ID.empty()) {
        // Without an ID the row is not saved: the user is taken to it.
        m_ui->ASG->setCurrentIndex(m_model->index(row, SlaveListModel::IdColumn));
        m_ui->ASG->setFocus();
        ui::showPlainMessage(QStringLiteral("Row %1 has no ID: type one, or the row will not be saved.").arg(row + 1));
        return;
    }
    m_ui->ASG->setCurrentIndex(m_model->index(row, current.isValid() ? current.column() : SlaveListModel::IdColumn));
    m_ui->ASG->setFocus();
}

} // namespace qs
