#pragma once

#include "common/Error.h"
#include "common/gui/FormDialog.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QAction;
class QUndoStack;

namespace qs::ui {

// What the editing windows (Set Communication, DeviceNet Network, Define
// Offset) share:
// - every showing reads the project's files afresh (load) and starts an
//   empty undo stack, so a cancelled edit leaves no trace; it opens in the
//   middle of the screen, inside it;
// - OK takes what is still being typed, checks and saves (save), says so on
//   the status line and closes; a refused check or a failed save stays;
// - Cancel discards without asking; Escape and the close button ask first
//   when there are edits (undoing back to what was loaded is none);
// - Ctrl+Return presses OK from anywhere in the window;
// - Ctrl+Z undoes the last step, Ctrl+Shift+Z and Ctrl+Y redo it, also while
//   a field or a cell is being typed in (what was typed becomes a step
//   first); "Undo <step>" and "Redo <step>" stand in the grids' context
//   menus.
class EditDialog : public FormDialog {
    Q_OBJECT

public:
    ~EditDialog() override;

    // Escape and the close button: asks before edits are discarded.
    void reject() override;

    QUndoStack& undoStack() const { return *m_undoStack; }

protected:
    EditDialog(QWidget* parent, const char* objectName);

    // Called from buildForm with the window's OK and Cancel buttons.
    void setUpEditing(QAbstractButton& ok, QAbstractButton& cancel);
    // Puts "Undo <step>" and "Redo <step>" first in the context menu of
    // `widget`, which shows its actions as its menu.
    void addUndoToMenu(QWidget& widget);

    // Reads the project's files and shows them; ends by resetting the
    // window's history, so that no step is left from an earlier showing.
    virtual void load() = 0;
    // Makes what is being typed part of the edits, as a step of its own.
    virtual void commitTyping() { }
    // Whether the edits differ from what load() showed.
    virtual bool hasEdits() const = 0;
    // Checks and saves. Returns what the status line says after it, or
    // nothing when the window stays open (the failure has been shown).
    virtual std::optional<QString> save() = 0;

    // The one rule for writing the window's file at `path`: a file that was
    // not read completely is replaced only on the user's word, its old bytes
    // kept beside it. Returns whether it was saved; a failure has been shown.
    static bool saveFile(const std::string& path, bool readCompletely, const std::function<ErrorText()>& write);

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressOk();
    void undo();
    void redo();
    void keepUndoKeysFrom(QWidget* widget);

    QUndoStack* m_undoStack = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
};

} // namespace qs::ui
