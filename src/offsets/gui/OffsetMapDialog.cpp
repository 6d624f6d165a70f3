/*
 * Runs the form in which slave bytes get positions and mnemonics, working on one project held in
 * memory between loading and saving. Choosing a slave points both byte models at its record, so
 * typed cells, bulk actions and undo all change the same map. A changed offset must also reach the
 * placement index and the drawn map: edits of the shown slave get there through the models'
 * dataChanged signal, while changes that may touch several slaves go through bulkEdited. User
 * actions begin by closing open editors, so that typed text is in its record before the map is
 * read or changed.
 */
#include "offsets/gui/OffsetMapDialog.h"

#include "common/Files.h"
#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/gui/GridClipboard.h"
#include "common/gui/Messages.h"
#include "common/gui/Prompts.h"
#include "common/gui/StatusLine.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "dnet/gui/CatalogueHints.h"
#include "offsets/Automap.h"
#include "offsets/BulkPlacement.h"
#include "offsets/PlacementCsv.h"
#include "offsets/gui/OffsetMapView.h"
#include "offsets/gui/OffsetModels.h"
#include "offsets/gui/PlaceAllDialog.h"
#include "offsets/gui/SlaveBytesDelegate.h"
#include "offsets/gui/SlaveBytesView.h"
#include "ui_OffsetMapDialog.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

#include <set>

namespace qs {
namespace {

// Starting height of the upper splitter pane; the lower one gets the rest of the dialog's height.
constexpr int kPanel1Height = 169;
constexpr int kRowHeight = 21;

// Widths go to the columns from 0 on, and columns past the end of the list keep theirs. Call it
// after setModel: without a model the header has no columns, and the widths would be lost.
void setColumnWidths(QTableView& view, std::initializer_list<int> widths)
{
    int column = 0;
    for (const int width : widths)
        view.setColumnWidth(column++, width);
}

// One is the special case: 0 gives "0 bytes", 1 gives "1 byte", 2 gives "2 bytes".
QString bytesText(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(count);
}

// Fixed, equal rows: the view then never measures rows, whatever their number.
void useFixedRows(QTableView& view)
{
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(kRowHeight);
}

} // namespace

// The history works through the two callbacks: one reads the current map, the other puts a step's
// map back. Widgets and models do not exist yet after construction, so code that can run before
// the first opening must not touch them.
OffsetMapDialog::OffsetMapDialog(const Workspace& workspace, QWidget* parent)
    : ui::EditDialog(parent, "FDefOffset")
    , m_ui(std::make_unique<Ui::OffsetMapDialog>())
    , m_workspace(workspace)
    , m_history(
          undoStack(), [this] { return m_project.map; }, [this](const OffsetMap& map) { showMap(map); })
{
    setModal(true);
}

void OffsetMapDialog::buildForm()
{
    m_ui->setupUi(this);

    // The models and the delegate belong to the dialog as their parent, so the raw members need no
    // delete. The choice models come first because the byte models take references to them.
    m_inputChoices = new OffsetChoiceModel(this);
    m_outputChoices = new OffsetChoiceModel(this);
    m_slaves = new SlaveTableModel(this);
    m_inputBytes = new SlaveBytesModel(ByteDirection::Input, *m_inputChoices, this);
    m_outputBytes = new SlaveBytesModel(ByteDirection::Output, *m_outputChoices, this);
    m_delegate = new SlaveBytesDelegate(this);

    m_ui->ACG_DN_Slaves->setModel(m_slaves);
    useFixedRows(*m_ui->ACG_DN_Slaves);
    setColumnWidths(*m_ui->ACG_DN_Slaves, { 60, 90, 90, 220 });
    const std::pair<QTableView*, SlaveBytesModel*> byteGrids[]
        = { { m_ui->ACG_ByteIN, m_inputBytes }, { m_ui->ACG_ByteOUT, m_outputBytes } };
    // A view does not take ownership of its delegate, so both grids can share the one that the
    // dialog owns.
    for (const auto& [view, model] : byteGrids) {
        view->setModel(model);
        view->setItemDelegate(m_delegate);
        useFixedRows(*view);
        setColumnWidths(*view, { 60, 90, 300 });
    }

    // Dragging the splitter changes the height of Panel1 only.
    m_ui->Splitter1->setStretchFactor(0, 0);
    m_ui->Splitter1->setStretchFactor(1, 1);
    m_ui->Splitter1->setSizes({ kPanel1Height, height() - kPanel1Height });

    // Connected after setModel, which gives the view a new selection model; an earlier connection
    // would stay with the old one.
    connect(m_ui->ACG_DN_Slaves->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) {
            // The current index becomes invalid when the grid loses its rows; the byte grids are
            // then left to whoever cleared them.
            if (current.isValid())
                selectSlave(current.row());
        });
    // The view gets the addresses of members that live as long as the dialog. Reloading assigns
    // into these same objects, so a refresh is enough afterwards.
    m_ui->MapView->showProject(&m_project, &m_placement);
    for (const ByteDirection direction : kByteDirections) {
        addBulkActions(direction);
        // Both handlers hear the same signal but filter it differently: offsetsEdited takes ranges
        // of rows that include the Offset column, byteEdited takes single cells of either kind.
        connect(&byteModel(direction), &QAbstractItemModel::dataChanged, this,
            [this, direction](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                offsetsEdited(direction, topLeft, bottomRight);
                byteEdited(direction, topLeft, bottomRight);
            });
    }
    auto* placeAll = new QAction(QStringLiteral("Place in free positions"), m_ui->ACG_DN_Slaves);
    placeAll->setObjectName(QStringLiteral("PlaceAllInFreePositions"));
    placeAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Ctrl+F is bound on the byte grids and the Map page too. Limiting it to the focused widget
    // keeps the bindings from becoming ambiguous, in which case Qt would trigger none of them.
    placeAll->setShortcutContext(Qt::WidgetShortcut);
    m_ui->ACG_DN_Slaves->addAction(placeAll);
    m_ui->ACG_DN_Slaves->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(placeAll, &QAction::triggered, this, &OffsetMapDialog::placeAllInFreePositions);

    // The same over every slave from the Map page, by button or by the
    // grids' shortcuts while the page has the focus.
    connect(m_ui->PlaceAll, &QPushButton::clicked, this, &OffsetMapDialog::placeAllInFreePositions);
    connect(m_ui->SetAllToNone, &QPushButton::clicked, this, &OffsetMapDialog::setAllToNone);
    const std::pair<QKeySequence, void (OffsetMapDialog::*)()> mapKeys[]
        = { { QKeySequence(Qt::CTRL | Qt::Key_F), &OffsetMapDialog::placeAllInFreePositions },
              { QKeySequence(Qt::Key_Delete), &OffsetMapDialog::setAllToNone } };
    for (const auto& [keys, act] : mapKeys) {
        auto* action = new QAction(m_ui->TabSheet3);
        action->setShortcut(keys);
        // Unlike the grids' shortcuts, these must also work while a button or the drawing inside
        // the page has the focus.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_ui->TabSheet3->addAction(action);
        connect(action, &QAction::triggered, this, act);
    }
    connect(m_ui->MapView, &OffsetMapView::byteClicked, this, &OffsetMapDialog::showByte);
    connect(m_ui->ExportCsv, &QPushButton::clicked, this, &OffsetMapDialog::exportPlacement);
    connect(m_ui->ImportCsv, &QPushButton::clicked, this, &OffsetMapDialog::importPlacement);
    m_placeAll = new PlaceAllDialog(this);
    connect(m_ui->PlaceAllForm, &QPushButton::clicked, this, &OffsetMapDialog::placeAllWithChoices);

    setUpEditing(*m_ui->bitbtn1, *m_ui->bitbtn2);
    // The casts bring different widget classes to one pointer type, which a braced list in a for
    // loop needs.
    for (QWidget* menu : { static_cast<QWidget*>(m_ui->ACG_DN_Slaves), static_cast<QWidget*>(m_ui->ACG_ByteIN),
             static_cast<QWidget*>(m_ui->ACG_ByteOUT) })
        addUndoToMenu(*menu);
    for (QTableView* grid : { m_ui->ACG_DN_Slaves, static_cast<QTableView*>(m_ui->ACG_ByteIN),
             static_cast<QTableView*>(m_ui->ACG_ByteOUT) })
        ui::leaveGridAtEnds(*grid);
}

// Members are destroyed right after this body, but the child widgets and models only later, in the
// base class. Without letting go here the models would hold pointers into a map that is gone. If
// the form was not built, the model pointers are still null.
OffsetMapDialog::~OffsetMapDialog()
{
    // The grids close their editors now, while the records they would write
    // to still exist.
    if (!hasForm())
        return;
    m_inputBytes->showSlave(nullptr);
    m_outputBytes->showSlave(nullptr);
}

void OffsetMapDialog::load()
{
    reload();
}

void OffsetMapDialog::commitTyping()
{
    storeSlaveBytes();
}

bool OffsetMapDialog::hasEdits() const
{
    // Compares contents, not steps: an edit that was undone or typed back by hand does not count
    // as one.
    return m_project.map != m_loadedMap;
}

// The records keep their places, so the grids go on showing the same slave.
void OffsetMapDialog::showMap(const OffsetMap& map)
{
    m_project.map = map;
    // An undo step may differ from the present map in any slave, so everything that shows the map
    // is brought up to date.
    bulkEdited();
}

// One typed or chosen cell: a step named after it. Bulk actions and undo
// change many cells as steps of their own.
void OffsetMapDialog::byteEdited(ByteDirection direction, const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Equal corners mean exactly one cell. The slave check protects the map lookup below.
    if (topLeft != bottomRight || m_currentSlave < 0)
        return;
    const QString what
        = topLeft.column() == SlaveBytesModel::MnemonicColumn ? QStringLiteral("mnemonic") : QStringLiteral("offset");
    // Bytes are numbered from 0 by their row, while the slave goes by its ID and not its row: row
    // 3 of the slave with ID 12 reads "byte 3 of slave 12".
    m_history.record(QStringLiteral("Edit %1 of %2 byte %3 of slave %4")
                         .arg(what, QLatin1String(directionName(direction)))
                         .arg(topLeft.row())
                         .arg(m_project.map[static_cast<std::size_t>(m_currentSlave)].ID));
}

void OffsetMapDialog::reload()
{
    ensureForm();
    // Edits of the last opening are dropped, not stored: the views let go of
    // the old records before they are released.
    for (QTableView* view : { m_ui->ACG_ByteIN, m_ui->ACG_ByteOUT })
        view->setCurrentIndex(QModelIndex());
    m_inputBytes->showSlave(nullptr);
    m_outputBytes->showSlave(nullptr);
    m_slaves->showRows(nullptr);
    // With -1 the next selectSlave does not try to store bytes of the former project, and
    // selectFirstSlave can tell whether the grid has reported row 0.
    m_currentSlave = -1;

    m_ui->MapStatus->clear();
    // The last opening's project goes before the next is read: the largest
    // map would otherwise be held twice at the peak (the placement index
    // shares its lists).
    m_project = {};
    m_loadedMap = {};
    m_placement.rebuild(m_project.map);
    m_project = loadOffsetProject({ m_workspace.ProjectFolder, m_workspace.ParGenFile, m_workspace.DefOffsetFile });
    m_loadedMap = m_project.map;
    // Must come before the refresh, as the map page draws from this index.
    m_placement.rebuild(m_project.map);
    m_ui->MapView->refresh();
    // The lists have to fit this project's arrays before a slave is shown, since the Offset
    // columns take their choices from them.
    m_inputChoices->setArraySize(m_project.sizes.input);
    m_outputChoices->setArraySize(m_project.sizes.output);
    m_slaves->showRows(&m_project.rows);
    selectFirstSlave();
    showCatalogueHints(*m_ui->PageControl1, *m_ui->TabSheet3, QStringLiteral("Map"),
        catalogueHints(m_project.rows, m_workspace.EdsFolder));

    // The steps hold maps of the former opening; undoing into one would put another project's
    // records under the present rows.
    m_history.reset();

    // Reported last, one message each, when the form already shows what could be read.
    for (const std::string& error : m_project.errors)
        ui::showUnhandledError(error);
}

void OffsetMapDialog::selectFirstSlave()
{
    // Without slaves there is no row to select; m_currentSlave is still -1, so this empties both
    // byte grids.
    if (m_project.map.empty()) {
        showSlaveBytes();
        return;
    }
    m_ui->ACG_DN_Slaves->setCurrentIndex(m_slaves->index(0, 0));
    // The slave grid reports a change of row only; after a reload row 0 may
    // have been current before.
    if (m_currentSlave != 0)
        selectSlave(0);
}

// The order matters. Open editors are closed while m_currentSlave and the models still mean the
// old slave; if the number changed first, offsetsEdited would update the index for the wrong
// slave, and byteEdited would name the wrong one in the undo step.
void OffsetMapDialog::selectSlave(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_project.map.size())
        return;
    if (m_currentSlave != -1)
        storeSlaveBytes();
    m_ui->ACG_DN_Slaves->selectRow(row);
    m_currentSlave = row;
    showSlaveBytes();
}

void OffsetMapDialog::showSlaveBytes()
{
    // The models get a pointer into the map's own storage. Code that moves or releases the records
    // must clear it first, as reload does, or show the slave again.
    SlaveOffsets* record = m_currentSlave >= 0 && static_cast<std::size_t>(m_currentSlave) < m_project.map.size()
        ? &m_project.map[static_cast<std::size_t>(m_currentSlave)]
        : nullptr;
    m_inputBytes->showSlave(record);
    m_outputBytes->showSlave(record);
}

// Closing an editor writes its cell through the model, so typed text becomes an undo step of its
// own before the caller's action starts.
void OffsetMapDialog::storeSlaveBytes()
{
    if (m_currentSlave == -1)
        return;
    // Every other edit is in the record already.
    ui::commitOpenEditor(*m_ui->ACG_ByteIN);
    ui::commitOpenEditor(*m_ui->ACG_ByteOUT);
}

// Returns the status text after a successful save, and nullopt when the check finds a fault or the
// file was not written.
std::optional<QString> OffsetMapDialog::save()
{
    if (const std::optional<OffsetProjectFault> fault = findOffsetProjectFault(m_project)) {
        // The user goes back to the byte to correct.
        if (fault->cell) {
            showByte(fault->cell->direction, fault->cell->slave, fault->cell->byte);
            if (fault->cell->inMnemonic) {
                // showByte lands on the Offset column, so for a faulty mnemonic the cursor moves
                // sideways within the same row.
                QTableView& grid = byteGrid(fault->cell->direction);
                grid.setCurrentIndex(grid.currentIndex().siblingAtColumn(SlaveBytesModel::MnemonicColumn));
            }
        }
        ui::showCheckMessage(ui::qText(fault->message));
        return std::nullopt;
    }
    const std::string& path = m_workspace.DefOffsetFile;
    if (!saveFile(path, !m_project.offsetMapError, [&] { return saveOffsets(path, m_project.map); }))
        return std::nullopt;
    const PlacedCount count = countPlacedBytes(m_project.map);
    // With 12 of 16 bytes placed the text ends in "12 of 16 bytes placed".
    return QStringLiteral("Saved %1: %2 of %3 placed")
        .arg(QLatin1String(kDefOffsetFileName), QString::number(count.placed), bytesText(count.total));
}

QTableView& OffsetMapDialog::byteGrid(ByteDirection direction) const
{
    return direction == ByteDirection::Input ? *m_ui->ACG_ByteIN : *m_ui->ACG_ByteOUT;
}

SlaveBytesModel& OffsetMapDialog::byteModel(ByteDirection direction) const
{
    return direction == ByteDirection::Input ? *m_inputBytes : *m_outputBytes;
}

// Gives one byte grid its bulk actions, each bound to a handler that is told the grid's direction.
// Both grids get the same object names and keys, so an action is identified by its grid and name
// together.
void OffsetMapDialog::addBulkActions(ByteDirection direction)
{
    QTableView& grid = byteGrid(direction);
    using Act = void (OffsetMapDialog::*)(ByteDirection);
    const auto add = [&](const char* name, const QString& text, const QKeySequence& keys, Act act) {
        auto* action = new QAction(text, &grid);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        // Only while the grid itself has the focus: an open editor keeps its keys.
        action->setShortcutContext(Qt::WidgetShortcut);
        grid.addAction(action);
        // Copies act and direction, because both are gone by the time the action fires.
        connect(action, &QAction::triggered, this, [this, act, direction] { (this->*act)(direction); });
    };
    add("PlaceFromPosition", QStringLiteral("Place from position\u2026"), QKeySequence(Qt::CTRL | Qt::Key_P),
        &OffsetMapDialog::placeFromPosition);
    add("PlaceInFreePositions", QStringLiteral("Place in free positions"), QKeySequence(Qt::CTRL | Qt::Key_F),
        &OffsetMapDialog::placeInFreePositions);
    add("SetToNone", QStringLiteral("Set to None"), QKeySequence(Qt::Key_Delete), &OffsetMapDialog::setToNone);
    add("CopyBytes", QStringLiteral("Copy"), QKeySequence::Copy, &OffsetMapDialog::copyBytes);
    add("PasteBytes", QStringLiteral("Paste"), QKeySequence::Paste, &OffsetMapDialog::pasteBytes);
    // The context menu is made of the grid's own actions, so what was added above appears there
    // without a separate menu.
    grid.setContextMenuPolicy(Qt::ActionsContextMenu);
}

void OffsetMapDialog::copyBytes(ByteDirection direction)
{
    storeSlaveBytes();
    // With nothing to copy, the clipboard keeps what it had.
    if (const QString text = ui::tabSeparatedText(byteGrid(direction)); !text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Offsets and mnemonics from a spreadsheet or from another slave, at the
// current cell, as one step; nothing unless every cell can take its text.
void OffsetMapDialog::pasteBytes(ByteDirection direction)
{
    storeSlaveBytes();
    const QList<QStringList> cells = ui::tabSeparatedCells(QGuiApplication::clipboard()->text());
    if (m_currentSlave < 0 || cells.isEmpty())
        return;
    SlaveBytesModel& model = byteModel(direction);
    const QString grid = QLatin1String(byteGridTitle(direction));
    const auto cellName = [&](int row, int column) {
        return QStringLiteral("%1 byte %2, %3")
            .arg(grid)
            .arg(row)
            .arg(model.headerData(column, Qt::Horizontal).toString());
    };
    // An empty answer accepts the cell. Offsets must be found in the direction's choice list;
    // mnemonics pass here whatever their text.
    const auto check = [&](int, int column, const QString& text) {
        if (column == SlaveBytesModel::OffsetColumn && !model.choices().choices().find(ui::coreText(text)))
            return QStringLiteral("cannot take \"%1\": its list offers None and the array's positions").arg(text);
        return QString();
    };
    const QModelIndex at = byteGrid(direction).currentIndex();
    // The group joins the single cell edits into one undo step. Its name counts pasted lines, not
    // cells: three lines of two columns read "Paste 3 bytes".
    const QString refused
        = m_history.group(QStringLiteral("Paste %1").arg(bytesText(static_cast<std::size_t>(cells.size()))),
            [&] { return ui::pasteCells(model, at, cells, cellName, check); });
    if (!refused.isEmpty())
        ui::showCheckMessage(refused);
}

// The selection lists cells, so a row may turn up more than once. The set merges these and sorts
// them: two cells of row 4 and one of row 2 give 2, 4. Without a selection the current row stands
// in; without that either, the result is empty.
std::vector<std::size_t> OffsetMapDialog::selectedBytes(ByteDirection direction) const
{
    const QTableView& grid = byteGrid(direction);
    std::set<std::size_t> rows;
    for (const QModelIndex& index : grid.selectionModel()->selectedIndexes())
        rows.insert(static_cast<std::size_t>(index.row()));
    if (rows.empty() && grid.currentIndex().isValid())
        rows.insert(static_cast<std::size_t>(grid.currentIndex().row()));
    return { rows.begin(), rows.end() };
}

void OffsetMapDialog::placeFromPosition(ByteDirection direction)
{
    storeSlaveBytes();
    const std::vector<std::size_t> bytes = selectedBytes(direction);
    if (m_currentSlave < 0 || bytes.empty())
        return;
    const QString prompt = QStringLiteral("First position in the EtherNet/IP %1 array for the %2 selected bytes:")
                               .arg(QLatin1String(directionName(direction)))
                               .arg(bytes.size());
    // Positions count from 0, so with 100 placeable positions the prompt accepts 0 to 99.
    const std::int32_t highest = placeablePositions(direction, m_project.sizes) - 1;
    // The suggested start comes from the placement index, looking for a free run as long as the
    // selection. The index has to be current here, which is one reason for closing the editors
    // first.
    const std::optional<int> start = ui::askNumber(this, QStringLiteral("Place from position"), prompt,
        firstFreeRun(m_placement, direction, bytes.size(), m_project.sizes), 0, highest);
    if (!start)
        return;
    const ErrorText error = m_history.group(QStringLiteral("Place from position"), [&] {
        // The qs:: is needed: the member function of the same name would hide the free one.
        return qs::placeFromPosition(
            m_project.map, direction, static_cast<std::size_t>(m_currentSlave), bytes, *start, m_project.sizes);
    });
    if (ui::showCheckMessage(error))
        return;
    // The records were written past the model, so it has to announce the change itself.
    // offsetsEdited then updates the index and the map page for this slave.
    byteModel(direction).offsetsChanged();
    // No error means that the whole selection was placed, hence the fixed 0 for unplaced bytes.
    showBulkResult(QStringLiteral("Place from position"), bytes.size(), 0);
}

void OffsetMapDialog::placeInFreePositions(ByteDirection direction)
{
    storeSlaveBytes();
    const std::vector<std::size_t> bytes = selectedBytes(direction);
    if (m_currentSlave < 0 || bytes.empty())
        return;
    // Running out of positions does not end the action, unlike an error in placeFromPosition: the
    // bytes that found a place stay placed, and the rest are counted as unplaced.
    const BulkPlacementResult result = m_history.group(QStringLiteral("Place in free positions"), [&] {
        return qs::placeInFreePositions(
            m_project.map, direction, static_cast<std::size_t>(m_currentSlave), bytes, m_project.sizes);
    });
    byteModel(direction).offsetsChanged();
    showBulkResult(QStringLiteral("Place in free positions"), result.placed, result.unplaced);
    ui::showCheckMessage(result.message);
}

void OffsetMapDialog::setToNone(ByteDirection direction)
{
    storeSlaveBytes();
    if (m_currentSlave < 0)
        return;
    const std::vector<std::size_t> bytes = selectedBytes(direction);
    m_history.group(QStringLiteral("Set to None"),
        [&] { qs::setToNone(m_project.map, direction, static_cast<std::size_t>(m_currentSlave), bytes); });
    byteModel(direction).offsetsChanged();
    // Counts the selected bytes, whether or not they had a position before.
    m_ui->MapStatus->setText(QStringLiteral("Set to None: %1 set to None.").arg(bytesText(bytes.size())));
}

// Needs no current slave, as it works on the whole map. The byte models show a single slave, so
// their signals could not tell the index about the others; bulkEdited rebuilds it instead.
void OffsetMapDialog::placeAllInFreePositions()
{
    storeSlaveBytes();
    const BulkPlacementResult result = m_history.group(QStringLiteral("Place all in free positions"),
        [&] { return qs::placeAllInFreePositions(m_project.map, m_project.sizes); });
    bulkEdited();
    showBulkResult(QStringLiteral("Place all in free positions"), result.placed, result.unplaced);
    ui::showCheckMessage(result.message);
}

void OffsetMapDialog::setAllToNone()
{
    storeSlaveBytes();
    // The group hands back what the callable returns, so the count made inside the step can be
    // reported after it.
    const std::size_t unset
        = m_history.group(QStringLiteral("Set all to None"), [&] { return qs::setAllToNone(m_project.map); });
    bulkEdited();
    m_ui->MapStatus->setText(QStringLiteral("Set all to None: %1 set to None.").arg(bytesText(unset)));
}

// The index is rebuilt first, so that updates set off by the models' signals find no position
// changed and do not redraw the map. The one refresh at the end is therefore needed.
void OffsetMapDialog::bulkEdited()
{
    m_placement.rebuild(m_project.map);
    for (const ByteDirection direction : kByteDirections)
        byteModel(direction).offsetsChanged();
    m_ui->MapView->refresh();
}

void OffsetMapDialog::showBulkResult(const QString& action, std::size_t placed, std::size_t unplaced)
{
    // For 5 placed and 2 unplaced bytes this reads "5 bytes placed, 2 found no free position."
    m_ui->MapStatus->setText(QStringLiteral("%1: %2 placed, %3 found no free position.")
                                 .arg(action, bytesText(placed), QString::number(unplaced)));
}

void OffsetMapDialog::offsetsEdited(ByteDirection direction, const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Leaves when the range starts to the right of the Offset column or ends to its left, as an
    // edit of a mnemonic does: mnemonics do not affect positions.
    if (m_currentSlave < 0 || topLeft.column() > SlaveBytesModel::OffsetColumn
        || bottomRight.column() < SlaveBytesModel::OffsetColumn)
        return;
    bool moved = false;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // The |= matters: with a short-circuiting || the rows after the first moved one would not
        // be updated in the index.
        moved |= m_placement.update(
            m_project.map, direction, { static_cast<std::size_t>(m_currentSlave), static_cast<std::size_t>(row) });
    }
    if (moved)
        m_ui->MapView->refresh();
}

void OffsetMapDialog::showByte(ByteDirection direction, std::size_t slave, std::size_t byte)
{
    if (slave >= m_project.map.size())
        return;
    // Changing the current row runs selectSlave through the grid's signal, so the byte models show
    // the right record before an index is taken from them below.
    if (static_cast<int>(slave) != m_currentSlave)
        m_ui->ACG_DN_Slaves->setCurrentIndex(m_slaves->index(static_cast<int>(slave), 0));
    // The page is turned before the focus is set, as a grid on a hidden page could not take it
    // yet.
    m_ui->PageControl1->setCurrentWidget(direction == ByteDirection::Input ? m_ui->TabSheet1 : m_ui->TabSheet2);
    QTableView& grid = byteGrid(direction);
    const QModelIndex index = byteModel(direction).index(static_cast<int>(byte), SlaveBytesModel::OffsetColumn);
    grid.setCurrentIndex(index);
    grid.scrollTo(index);
    grid.setFocus();
}

void OffsetMapDialog::exportPlacement()
{
    // The export writes the map in memory, so edits not yet saved by OK are part of it, including
    // a cell still being typed.
    storeSlaveBytes();
    // Named after the project's own folder, also when it lies deeper below
    // PROJECTS ("/Area/Plant1" offers "Plant1 placement.csv").
    const std::string& folder = m_workspace.ProjectFolder;
    // Without a separator rfind gives npos, and adding 1 wraps to 0, so the whole text is taken. A
    // path ending in a separator gives an empty name, and the plain file name is used.
    const std::string lastFolder = folder.substr(folder.rfind(kPathSeparator) + 1);
    const std::string name
        = m_workspace.ProjectName.empty() || lastFolder.empty() ? "placement.csv" : lastFolder + " placement.csv";
    const std::optional<std::string> path
        = ui::askSaveFile(this, QStringLiteral("Export placement"), joinPath(m_workspace.ProjectFolder, name),
            QStringLiteral("CSV files (*.csv);;All files (*)"), QStringLiteral("csv"));
    // Cancelling the file prompt and failing to write both end here, the latter after its message,
    // so success is not announced.
    if (!path
        || ui::showUnhandledError(savePlacementCsv(m_workspace.ProjectFolder, *path, m_project.map, m_project.rows)))
        return;
    const QString said = QStringLiteral("Exported the placement to %1").arg(ui::qPath(*path));
    m_ui->MapStatus->setText(said + QLatin1Char('.'));
    ui::showStatus(said);
}

// Place all…: the user's choices, then every slave's bytes laid out as one
// step; the Map page shows the outcome before OK.
void OffsetMapDialog::placeAllWithChoices()
{
    storeSlaveBytes();
    if (m_placeAll->exec() != QDialog::Accepted)
        return;
    const Expected<AutomapResult> result = m_history.group(
        QStringLiteral("Place all"), [&] { return automap(m_project.map, m_project.sizes, m_placeAll->options()); });
    // On an error the grids and the map page are left as they were and just the message appears.
    if (!result) {
        ui::showCheckMessage(ui::qText(result.error()));
        return;
    }
    bulkEdited();
    const QString summary = ui::qText(automapSummary(*result, m_project.map)).trimmed();
    m_ui->MapStatus->setText(summary);
    // The summary is in the status text either way; bytes left without a position also bring it up
    // as a message.
    if (result->unplacedBytes() > 0)
        ui::showCheckMessage(summary);
}

// Import CSV…: a placement kept in a spreadsheet, read back as one step, or
// refused by its line with nothing changed.
void OffsetMapDialog::importPlacement()
{
    storeSlaveBytes();
    const std::optional<std::string> path = ui::askOpenFile(this, QStringLiteral("Import placement"),
        m_workspace.ProjectFolder, QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (!path)
        return;
    // The file is read before the undo group starts, so an unreadable file does not become a step.
    const Expected<std::string> csv = readWholeFile(*path);
    if (ui::showUnhandledError(errorOf(csv)))
        return;
    const Expected<PlacementImport> imported = m_history.group(QStringLiteral("Import CSV"),
        [&] { return importPlacementCsv(*csv, m_project.map, m_project.rows, m_project.sizes); });
    if (!imported) {
        // The refusal is shown together with the path of the file it concerns.
        ui::showCheckMessage(ui::qText(fileError(*path, imported.error())));
        return;
    }
    // The file may place bytes of any slave, so the index is rebuilt and both grids are told, not
    // just the shown slave's rows updated.
    bulkEdited();
    const QString said = ui::qText(placementImportSummary(*imported)).trimmed();
    m_ui->MapStatus->setText(said);
    ui::showStatus(QStringLiteral("Imported the placement of %1").arg(ui::qPath(*path)));
}

} // namespace qs
