#pragma once

#include "common/gui/FormDialog.h"
#include "workspace/Workspace.h"

#include <memory>
#include <string>

namespace Ui {
class NewProjectDialog;
}

namespace qs {

// The New project dialog: asks for a name and creates that project folder in
// the destination folder. It is created once and keeps its destination, the
// typed name and its may-close flag for the whole run. Its result is
// Accepted exactly when a project was created and made current; otherwise
// the workspace is as it was.
class NewProjectDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit NewProjectDialog(Workspace& workspace, QWidget* parent = nullptr);
    ~NewProjectDialog() override;

    void setDestinationFolder(const std::string& folder);

    // Every request to close, from OK, Cancel, the keyboard or the window
    // system, is granted only while the may-close flag is set.
    void done(int result) override;

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void clearForNewName();
    void createProject();
    void cancel();
    bool mayClose() const { return m_mayClose; }

    std::unique_ptr<Ui::NewProjectDialog> m_ui;
    Workspace& m_workspace;
    std::string m_destinationFolder;
    std::string m_typedName;
    bool m_mayClose = false; // not reset when the dialog is shown again
};

} // namespace qs
