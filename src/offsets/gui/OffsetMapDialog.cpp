#include "offsets/gui/OffsetMapDialog.h"

#include "common/gui/Messages.h"
#include "common/gui/WidgetTools.h"
#include "offsets/gui/OffsetModels.h"
#include "offsets/gui/SlaveBytesDelegate.h"
#include "offsets/gui/SlaveBytesView.h"
#include "ui_OffsetMapDialog.h"

#include <QHeaderView>
#include <QShowEvent>

namespace qs {
namespace {

constexpr int kPanel1Height = 169;
constexpr int kRowHeight = 21;

void setColumnWidths(QTableView& view, std::initializer_list<int> widths)
{
    int column = 0;
    for (const int width : widths)
        view.setColumnWidth(column++, width);
}

// Fixed, equal rows: the view then never measures rows, whatever their number.
void useFixedRows(QTableView& view)
{
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(kRowHeight);
}

} // namespace

OffsetMapDialog::OffsetMapDialog(const Workspace& workspace, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::OffsetMapDialog>())
    , m_workspace(workspace)
{
    m_ui->setupUi(this);
    setModal(true);

    m_inputChoices = new OffsetChoiceModel(this);
    m_outputChoices = new OffsetChoiceModel(this);
    m_slaves = new SlaveTableModel(this);
    m_inputBytes = new SlaveBytesModel(SlaveBytesModel::Direction::Input, *m_inputChoices, this);
    m_outputBytes = new SlaveBytesModel(SlaveBytesModel::Direction::Output, *m_outputChoices, this);
    m_delegate = new SlaveBytesDelegate(this);

    m_ui->ACG_DN_Slaves->setModel(m_slaves);
    useFixedRows(*m_ui->ACG_DN_Slaves);
    setColumnWidths(*m_ui->ACG_DN_Slaves, {60, 90, 90, 220});
    const std::pair<QTableView*, SlaveBytesModel*> byteGrids[]
        = {{m_ui->ACG_ByteIN, m_inputBytes}, {m_ui->ACG_ByteOUT, m_outputBytes}};
    for (const auto& [view, model] : byteGrids) {
        view->setModel(model);
        view->setItemDelegate(m_delegate);
        useFixedRows(*view);
        setColumnWidths(*view, {60, 90, 300});
    }

    // Dragging the splitter changes the height of Panel1 only.
    m_ui->Splitter1->setStretchFactor(0, 0);
    m_ui->Splitter1->setStretchFactor(1, 1);
    m_ui->Splitter1->setSizes({kPanel1Height, height() - kPanel1Height});

    connect(m_ui->ACG_DN_Slaves->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    selectSlave(current.row());
            });
    connect(m_ui->bitbtn1, &QPushButton::clicked, this, &OffsetMapDialog::save);
    connect(m_ui->bitbtn2, &QPushButton::clicked, this, &QDialog::reject);
}

OffsetMapDialog::~OffsetMapDialog()
{
    // The grids close their editors now, while the records they would write
    // to still exist.
    m_inputBytes->showSlave(nullptr);
    m_outputBytes->showSlave(nullptr);
}

void OffsetMapDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        reload();
        ui::centreOnScreen(*this);
    }
}

void OffsetMapDialog::reload()
{
    // Edits of the last opening are dropped, not stored: the views let go of
    // the old records before they are released.
    for (QTableView* view : {m_ui->ACG_ByteIN, m_ui->ACG_ByteOUT})
        view->setCurrentIndex(QModelIndex());
    m_inputBytes->showSlave(nullptr);
    m_outputBytes->showSlave(nullptr);
    m_slaves->showRows(nullptr);
    m_currentSlave = -1;

    m_project = loadOffsetProject({m_workspace.ProjectFolder, m_workspace.ParGenFile, m_workspace.DefOffsetFile});
    m_inputChoices->setArraySize(m_project.sizes.input);
    m_outputChoices->setArraySize(m_project.sizes.output);
    m_slaves->showRows(&m_project.rows);
    selectFirstSlave();

    for (const std::string& error : m_project.errors)
        ui::showUnhandledError(QString::fromStdString(error));
}

void OffsetMapDialog::selectFirstSlave()
{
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
    SlaveOffsets* record = m_currentSlave >= 0 && static_cast<std::size_t>(m_currentSlave) < m_project.map.size()
        ? &m_project.map[static_cast<std::size_t>(m_currentSlave)]
        : nullptr;
    m_inputBytes->showSlave(record);
    m_outputBytes->showSlave(record);
}

void OffsetMapDialog::storeSlaveBytes()
{
    if (m_currentSlave == -1)
        return;
    // Every other edit is in the record already.
    m_ui->ACG_ByteIN->commitOpenEditor();
    m_ui->ACG_ByteOUT->commitOpenEditor();
}

void OffsetMapDialog::save()
{
    storeSlaveBytes();
    const OffsetSave result = checkAndSaveOffsets(m_project, m_workspace.DefOffsetFile);
    switch (result.outcome) {
    case OffsetSave::Outcome::Saved:
        accept();
        return;
    case OffsetSave::Outcome::Refused:
        ui::showCheckMessage(QString::fromStdString(result.message));
        return;
    case OffsetSave::Outcome::WriteFailed:
        ui::showUnhandledError(QString::fromStdString(result.message));
        return;
    }
}

} // namespace qs
