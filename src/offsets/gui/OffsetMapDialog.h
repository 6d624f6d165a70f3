#pragma once

#include "common/gui/EditDialog.h"
#include "common/gui/StateHistory.h"
#include "offsets/OffsetProject.h"
#include "offsets/PlacementIndex.h"
#include "workspace/Workspace.h"

#include <memory>

class QModelIndex;
class QTableView;
namespace Ui {
class OffsetMapDialog;
}

namespace qs {

class OffsetChoiceModel;
class PlaceAllDialog;
class SlaveBytesDelegate;
class SlaveBytesModel;
class SlaveTableModel;

// The Define Offset dialog (TFDefOffset): places every input and output byte
// of every DeviceNet slave in the EtherNet/IP arrays, or marks it "None", and
// gives each a mnemonic. Created once; every opening rebuilds its content
// from the project's pargen.xml, DNET_Net.xml and DefOffset.xml, so only what
// OK saved survives. OK writes DefOffset.xml after the duplicate check;
// Cancel discards the edits, Escape and the close button ask first. Each
// typed or chosen cell, paste and bulk action is one undo step.
//
// The byte grids read and edit the slave records in place, so the shown
// slave's edits are in its record as soon as its editors are closed.
//
// Beyond the byte grids: the "Map" page draws both arrays and follows every
// edit; the byte grids place their selected rows in bulk and the slave grid
// every byte of every slave (all of them edits like any other, which Cancel
// discards); the map page lays out every slave's bytes by the user's choices
// (Place all…), and exports the placement as CSV and reads it back.
class OffsetMapDialog : public ui::EditDialog {
    Q_OBJECT

public:
    explicit OffsetMapDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~OffsetMapDialog() override;

    // Rebuilds everything from the current project's files and shows the
    // first slave; run whenever the dialog is shown. A file that cannot be
    // read is reported, naming it, and the dialog shows what could be read.
    void reload();

protected:
    void buildForm() override;
    void load() override;
    void commitTyping() override;
    bool hasEdits() const override;
    std::optional<QString> save() override;

private:
    void selectFirstSlave();
    void selectSlave(int row);
    void showSlaveBytes();
    void storeSlaveBytes();
    void showMap(const OffsetMap& map); // an undo step's map
    void byteEdited(ByteDirection direction, const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void copyBytes(ByteDirection direction);
    void pasteBytes(ByteDirection direction);

    QTableView& byteGrid(ByteDirection direction) const;
    SlaveBytesModel& byteModel(ByteDirection direction) const;
    void addBulkActions(ByteDirection direction);
    std::vector<std::size_t> selectedBytes(ByteDirection direction) const;
    void placeFromPosition(ByteDirection direction);
    void placeInFreePositions(ByteDirection direction);
    void setToNone(ByteDirection direction);
    void placeAllInFreePositions();
    void setAllToNone();
    void bulkEdited(); // after a bulk action over every slave: the grids and the map follow
    void showBulkResult(const QString& action, std::size_t placed, std::size_t unplaced);
    void offsetsEdited(ByteDirection direction, const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void showByte(ByteDirection direction, std::size_t slave, std::size_t byte);
    void exportPlacement();
    void importPlacement();
    void placeAllWithChoices();

    std::unique_ptr<Ui::OffsetMapDialog> m_ui;
    const Workspace& m_workspace;
    OffsetProject m_project;
    OffsetMap m_loadedMap; // the map as the opening read it, to tell edits from it
    int m_currentSlave = -1; // the slave the byte grids show; -1 while there is none
    PlacementIndex m_placement; // what the map page draws, kept up to date with every edit

    // The choice lists, one per Offset column, and the one delegate shared
    // by both byte grids; made with the form.
    OffsetChoiceModel* m_inputChoices = nullptr;
    OffsetChoiceModel* m_outputChoices = nullptr;
    SlaveTableModel* m_slaves = nullptr;
    SlaveBytesModel* m_inputBytes = nullptr;
    SlaveBytesModel* m_outputBytes = nullptr;
    SlaveBytesDelegate* m_delegate = nullptr;
    PlaceAllDialog* m_placeAll = nullptr; // made with the form; its choices stay for the run
    ui::StateHistory<OffsetMap> m_history;
};

} // namespace qs
