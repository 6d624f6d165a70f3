#pragma once

#include "workspace/Workspace.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SlaveListDialog;
}

namespace qs {

class CataloguePickerDialog;
class SlaveListModel;

// The DeviceNet Network dialog (TFDNet): the project's 64 DeviceNet slave
// rows in the grid ASG. Created once and reused; every showing rebuilds the
// grid from DNET_Net.xml. "OK" takes the cell still being typed, checks,
// asks before rows after an empty ID are dropped, then saves; Cancel and the
// close button write nothing.
class SlaveListDialog : public QDialog {
    Q_OBJECT

public:
    explicit SlaveListDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~SlaveListDialog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setUpGrid();
    void load();
    void save();
    void fillFromCatalogue();

    std::unique_ptr<Ui::SlaveListDialog> m_ui;
    const Workspace& m_workspace;
    SlaveListModel* m_model = nullptr; // owned by the dialog
    CataloguePickerDialog* m_catalogue = nullptr; // owned by the dialog
};

} // namespace qs
