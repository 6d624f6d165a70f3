#pragma once

#include "settings/CommSettings.h"
#include "workspace/Workspace.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SettingsDialog;
}

namespace qs {

// The Set Communication dialog (TFpargen): edits the gateway's communication
// settings of the current project. Created once and reused; every showing
// reads the project's pargen.xml afresh, so a cancelled edit leaves no
// trace. "OK" checks and saves, and stays open when either fails.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(const Workspace& workspace, QWidget* parent = nullptr);
    ~SettingsDialog() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void showSettings(const CommSettings& settings);
    CommSettings typedSettings() const;
    void save();

    std::unique_ptr<Ui::SettingsDialog> m_ui;
    const Workspace& m_workspace;
};

} // namespace qs
