#pragma once

#include "common/gui/FormDialog.h"

#include <memory>

namespace Ui {
class AboutDialog;
}

namespace qs {

// The About window: what this program is, its codes and version, and a link
// to the maker's page behind the logo and the address.
class AboutDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::AboutDialog> m_ui;
};

} // namespace qs
