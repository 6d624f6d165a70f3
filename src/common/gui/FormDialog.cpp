#include "common/gui/FormDialog.h"

#include "common/gui/Fonts.h"

namespace qs::ui {

FormDialog::FormDialog(QWidget* parent, const char* objectName)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(objectName));
}

void FormDialog::ensureForm()
{
    if (m_hasForm)
        return;
    m_hasForm = true;
    // The forms name fonts that may be missing here.
    useFontFallbacks();
    buildForm();
}

void FormDialog::setVisible(bool visible)
{
    if (visible)
        ensureForm();
    QDialog::setVisible(visible);
}

} // namespace qs::ui
