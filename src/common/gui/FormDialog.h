#pragma once

#include <QDialog>

namespace qs::ui {

// A dialog whose form (the widgets of its .ui file, their models, delegates
// and connections) is built when first needed: before its first showing, or
// earlier by ensureForm() for code that reaches its widgets before that. The
// main window creates every dialog at start-up, and building all their forms
// then would cost every start the time of windows the user may never open.
class FormDialog : public QDialog {
    Q_OBJECT

public:
    // Builds the form unless it has been built; afterwards every widget of
    // the form exists. Public methods that reach the widgets call it first.
    void ensureForm();
    bool hasForm() const { return m_hasForm; }

    // Builds the form before the first showing, whichever way the dialog is
    // shown (show, open, exec): showEvent would come too late, after the
    // dialog's children have been shown.
    void setVisible(bool visible) override;

protected:
    // `objectName` is the one the form gives the window: it names the window
    // from the start, before any form exists.
    FormDialog(QWidget* parent, const char* objectName);

    // Builds the form: setupUi, models, delegates, connections. Run once.
    // The window's flags and modality are the constructor's, so that the
    // dialog is the same window before and after.
    virtual void buildForm() = 0;

private:
    bool m_hasForm = false;
};

} // namespace qs::ui
