#pragma once

#include "common/gui/FormDialog.h"

#include <memory>
#include <string>

namespace Ui {
class HandoverDialog;
}

namespace qs {

// Hand over…: writes the PLC programmer's pack of the open project
// (handoff/HandoffPack.h) into a folder, with the module name and an
// optional gateway EDS as typed. Accepted once the pack is written.
class HandoverDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit HandoverDialog(QWidget* parent = nullptr);
    ~HandoverDialog() override;

    // The project to hand over; the folder field starts as its "handoff".
    void setProject(const std::string& projectFolder);
    // Where the last pack went.
    const std::string& writtenFolder() const { return m_written; }

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;

private:
    void handOver();

    std::unique_ptr<Ui::HandoverDialog> m_ui;
    std::string m_project;
    std::string m_written;
};

} // namespace qs
