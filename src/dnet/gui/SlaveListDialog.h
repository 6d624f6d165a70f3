#pragma once

#include "bus/BusPlan.h"
#include "common/gui/EditDialog.h"
#include "common/gui/StateHistory.h"
#include "dnet/SlaveList.h"
#include "workspace/Workspace.h"

#include <QStringList>

#include <memory>

class QLabel;

namespace Ui {
class SlaveListDialog;
}

namespace qs {

class CataloguePickerDialog;
class SlaveListModel;

// The DeviceNet Network dialog (TFDNet): the project's 64 DeviceNet slave
// rows in the grid ASG. Created once and reused; every showing rebuilds the
// grid from DNET_Net.xml. "OK" takes the cell still being typed, checks,
// asks before rows that hold text but would not be saved are dropped, then
// saves. The grid works like a spreadsheet: a range is selected, cleared,
// copied and pasted as tab-separated text, and Return moves down; each
// typed cell, pick, clearing and paste is one undo step.
class SlaveListDialog : public ui::EditDialog {
    Q_OBJECT

public:
    explicit SlaveListDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~SlaveListDialog() override;

protected:
    void buildForm() override;
    void resizeEvent(QResizeEvent* event) override;
    void load() override;
    void commitTyping() override;
    bool hasEdits() const override;
    std::optional<QString> save() override;

private:
    void setUpGrid();
    void addGridAction(const char* name, const QString& text, const QKeySequence& keys, void (SlaveListDialog::*act)());
    void fillFromCatalogue();
    void clearSelectedCells();
    void copyCells();
    void pasteCells();
    void cellEdited(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void showBusTime();
    void showBusTimeLines();

    std::unique_ptr<Ui::SlaveListDialog> m_ui;
    const Workspace& m_workspace;
    SlaveListModel* m_model = nullptr; // owned by the dialog, made with the form
    CataloguePickerDialog* m_catalogue = nullptr; // owned by the dialog
    SlaveList m_loaded; // what the opening showed, to tell edits from it
    bool m_readCompletely = true; // false: OK asks before replacing DNET_Net.xml
    bus::BaudRate m_baudRate = bus::BaudRate::Rate500k; // what pargen.xml gives the gateway
    QLabel* m_busTime = nullptr; // LBusTime, beside the buttons
    QStringList m_busTimeLines; // as shown when the label is wide enough
    ui::StateHistory<SlaveList> m_history;
};

} // namespace qs
