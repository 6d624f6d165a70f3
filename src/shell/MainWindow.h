#pragma once

#include "common/gui/StatusLine.h"
#include "workspace/Workspace.h"
#include "workspace/WorkspaceFolder.h"

#include <QWidget>

#include <memory>
#include <string>

class QAbstractButton;
class QDialog;

namespace Ui {
class MainWindow;
}

namespace qs {

// The main window's caption is this, " : " and the project's name.
inline constexpr const char* kBaseCaption = "Tavrix Strandel QS20418 EtherNet/IP / DeviceNet";

class ImageComposer;
class AboutDialog;
class NewProjectDialog;
class SettingsDialog;
class SlaveListDialog;
class OffsetMapDialog;
class UpdateDialog;
class HandoverDialog;

// The main window (TFStrandeleFirmWare): four numbered steps lead from choosing a project to
// updating the gateway. It owns the run's Workspace and every other window;
// all of them live until the program ends.
//
// The dialogs keep a reference to the Workspace, so they are deleted first,
// in the destructor: Qt would delete them as children only in ~QWidget, after
// the members here are gone.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Fills the workspace from the chosen workspace folder, sets the
    // caption, then creates the other windows.
    explicit MainWindow(const WorkspaceFolderChoice& folders, QWidget* parent = nullptr);
    // The same for a copy whose workspace is the folder that holds it.
    explicit MainWindow(const QString& appFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    const Workspace& workspace() const { return m_workspace; }
    Workspace& workspace() { return m_workspace; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void loadWorkspace(const WorkspaceFolderChoice& folders);
    void createWindows();
    void setCaption(const std::string& suffix);

    void newProject();
    void openProject();
    void openStepDialog(const QAbstractButton* clicked);
    void updateDevice();
    void handOver();
    void checkNetwork();
    QDialog* networkCheck();
    void showAbout();
    void savePreferences();

    Workspace m_workspace;
    QString m_workspaceDescription; // which folder the run uses and why, for the About window
    std::unique_ptr<Ui::MainWindow> m_ui;
    // Its tables and image buffer, made at the first Update Device, live for
    // the rest of the run.
    std::unique_ptr<ImageComposer> m_composer;
    NewProjectDialog* m_newProject = nullptr; // child windows, deleted by the destructor
    AboutDialog* m_about = nullptr;
    SettingsDialog* m_settings = nullptr;
    SlaveListDialog* m_slaveList = nullptr;
    OffsetMapDialog* m_defineOffset = nullptr;
    UpdateDialog* m_update = nullptr;
    HandoverDialog* m_handover = nullptr;
    QDialog* m_networkCheck = nullptr; // made by its module at the first check
    ui::StatusSink m_previousStatusSink; // restored when the window goes
};

} // namespace qs
