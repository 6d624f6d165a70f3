#pragma once

#include "offsets/OffsetProject.h"
#include "workspace/Workspace.h"

#include <QDialog>

#include <memory>

class QTableView;
namespace Ui {
class OffsetMapDialog;
}

namespace qs {

class OffsetChoiceModel;
class SlaveBytesDelegate;
class SlaveBytesModel;
class SlaveTableModel;

// The Define Offset dialog (TFDefOffset): places every input and output byte
// of every DeviceNet slave in the EtherNet/IP arrays, or marks it "None", and
// gives each a mnemonic. Created once; every opening rebuilds its content
// from the project's pargen.xml, DNET_Net.xml and DefOffset.xml, so only what
// OK saved survives. OK writes DefOffset.xml after the duplicate check;
// Cancel and the title bar's close button discard the edits.
//
// The byte grids read and edit the slave records in place, so the shown
// slave's edits are in its record as soon as its editors are closed.
class OffsetMapDialog : public QDialog {
    Q_OBJECT

public:
    explicit OffsetMapDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~OffsetMapDialog() override;

    // Rebuilds everything from the current project's files and shows the
    // first slave; run whenever the dialog is shown. A file that cannot be
    // read is reported, naming it, and the dialog shows what could be read.
    void reload();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectFirstSlave();
    void selectSlave(int row);
    void showSlaveBytes();
    void storeSlaveBytes();
    void save();

    std::unique_ptr<Ui::OffsetMapDialog> m_ui;
    const Workspace& m_workspace;
    OffsetProject m_project;
    int m_currentSlave = -1; // the slave the byte grids show; -1 while there is none

    // The choice lists, one per Offset column, and the one delegate shared
    // by both byte grids.
    OffsetChoiceModel* m_inputChoices = nullptr;
    OffsetChoiceModel* m_outputChoices = nullptr;
    SlaveTableModel* m_slaves = nullptr;
    SlaveBytesModel* m_inputBytes = nullptr;
    SlaveBytesModel* m_outputBytes = nullptr;
    SlaveBytesDelegate* m_delegate = nullptr;
};

} // namespace qs
