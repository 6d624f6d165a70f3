#pragma once

#include "common/gui/FormDialog.h"
#include "offsets/Automap.h"

#include <memory>

namespace Ui {
class PlaceAllDialog;
}

namespace qs {

// Place all…: the choices of laying out every slave's bytes at once (the
// order, the alignment, the first position, a fixed slot per node ID, and
// whether bytes placed by hand move too). The choices stay as the user left
// them for the rest of the run. Accepted by Place.
class PlaceAllDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit PlaceAllDialog(QWidget* parent = nullptr);
    ~PlaceAllDialog() override;

    AutomapOptions options() const;

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;

private:
    void showSlotChoice();

    std::unique_ptr<Ui::PlaceAllDialog> m_ui;
};

} // namespace qs
