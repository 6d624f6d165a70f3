#pragma once

#include "bus/BusPlan.h"
#include "common/gui/EditDialog.h"
#include "common/gui/StateHistory.h"
#include "settings/CommSettings.h"
#include "workspace/Workspace.h"

#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class SettingsDialog;
}

namespace qs {

// The Set Communication dialog (TFpargen): edits the gateway's communication
// settings of the current project. Created once and reused; every showing
// reads the project's pargen.xml afresh, so a cancelled edit leaves no
// trace. "OK" checks and saves, and stays open when either fails; every
// field left after typing, the checkbox and the baud rate are undo steps.
class SettingsDialog : public ui::EditDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // The slaves of the saved slave list, read at each showing for the baud
    // rate list's tooltip (the slave list is read where it lives).
    using SavedSlaves = std::function<std::vector<bus::BusSlave>()>;
    void setSavedSlaves(SavedSlaves savedSlaves) { m_savedSlaves = std::move(savedSlaves); }

protected:
    void buildForm() override;
    void load() override;
    void commitTyping() override;
    bool hasEdits() const override;
    std::optional<QString> save() override;

private:
    void showSettings(const CommSettings& settings);
    CommSettings typedSettings() const;
    void recordEdit();
    void showBaudRateTip();

    std::unique_ptr<Ui::SettingsDialog> m_ui;
    const Workspace& m_workspace;
    CommSettings m_loaded; // what the opening showed, to tell edits from it
    bool m_readCompletely = true; // false: OK asks before replacing pargen.xml
    SavedSlaves m_savedSlaves;
    ui::StateHistory<CommSettings> m_history;
};

} // namespace qs
