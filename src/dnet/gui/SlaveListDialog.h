#pragma once

#include "bus/BusPlan.h"
#include "common/gui/FormDialog.h"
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
// asks before rows after an empty ID are dropped, then saves; Cancel writes
// nothing, and Escape or the close button ask first when there are edits.
class SlaveListDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit SlaveListDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~SlaveListDialog() override;

    // Escape and the close button: asks before edits are discarded.
    void reject() override;

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUpGrid();
    void load();
    void save();
    void fillFromCatalogue();
    void clearSelectedCells();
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
};

} // namespace qs
