#pragma once

#include "common/gui/FormDialog.h"
#include "settings/CommSettings.h"
#include "workspace/Workspace.h"

#include <memory>

namespace Ui {
class SettingsDialog;
}

namespace qs {

// The Set Communication dialog (TFpargen): edits the gateway's communication
// settings of the current project. Created once and reused; every showing
// reads the project's pargen.xml afresh, so a cancelled edit leaves no
// trace. "OK" checks and saves, and stays open when either fails.
class SettingsDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Escape and the close button: asks before edits are discarded.
    void reject() override;

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void showSettings(const CommSettings& settings);
    CommSettings typedSettings() const;
    void save();

    std::unique_ptr<Ui::SettingsDialog> m_ui;
    const Workspace& m_workspace;
    CommSettings m_loaded; // what the opening showed, to tell edits from it
    bool m_readCompletely = true; // false: OK asks before replacing pargen.xml
};

} // namespace qs
