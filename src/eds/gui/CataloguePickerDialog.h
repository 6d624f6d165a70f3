#pragma once

#include "common/gui/FormDialog.h"
#include "eds/Catalogue.h"
#include "workspace/Workspace.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMimeData;
namespace Ui {
class CataloguePickerDialog;
}

namespace qs {

class CatalogueModel;

// The device catalogue's picker, opened from the DeviceNet Network dialog:
// the devices of the workspace's EDS folder, filtered as the user types,
// with their byte counts. "Use for row N" (Return, or a double click) closes
// it with the chosen entry; EDS files come in through "Import EDS…",
// "Import folder…" or by dropping them on the window. Every showing reads
// the catalogue afresh (over its index).
class CataloguePickerDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit CataloguePickerDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~CataloguePickerDialog() override;

    // The slave row (from 1, as the grid numbers it) that "Use" fills.
    void setTargetRow(int row);
    // The entry chosen by "Use", once the dialog has been accepted.
    const std::optional<eds::CatalogueEntry>& chosenEntry() const { return m_chosen; }

    // The data sheets and folders among dropped or pasted data, as paths.
    static std::vector<std::string> droppedPaths(const QMimeData& data);

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadCatalogue(const std::string& selectFile = {});
    void applyFilter();
    void selectRow(int row);
    void updateUseButton();
    void useCurrent();
    void importFiles();
    void importFolder();
    void importPaths(const std::vector<std::string>& paths);

    std::unique_ptr<Ui::CataloguePickerDialog> m_ui;
    const Workspace& m_workspace;
    CatalogueModel* m_model = nullptr; // owned by the dialog, made with the form
    int m_targetRow = 1;
    std::optional<eds::CatalogueEntry> m_chosen;
    std::string m_importFolder; // where the last import looked
    QString m_status; // what the catalogue holds, beside what the filter shows
    QString m_problems; // the catalogue's files that do not read, for the tooltip
};

} // namespace qs
