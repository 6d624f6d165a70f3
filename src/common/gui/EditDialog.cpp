#include "common/gui/EditDialog.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/gui/Messages.h"
#include "common/gui/StatusLine.h"
#include "common/gui/WidgetTools.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QUndoStack>

namespace qs::ui {
namespace {

const QList<QKeySequence>& undoKeys()
{
    static const QList<QKeySequence> keys { QKeySequence(Qt::CTRL | Qt::Key_Z) };
    return keys;
}

const QList<QKeySequence>& redoKeys()
{
    static const QList<QKeySequence> keys { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
        QKeySequence(Qt::CTRL | Qt::Key_Y) };
    return keys;
}

bool isUndoOrRedoKey(const QKeyEvent& event)
{
    const QKeySequence pressed(event.keyCombination());
    return undoKeys().contains(pressed) || redoKeys().contains(pressed);
}

} // namespace

EditDialog::EditDialog(QWidget* parent, const char* objectName)
    : FormDialog(parent, objectName)
    , m_undoStack(new QUndoStack(this))
{
    m_undo = new QAction(this);
    m_undo->setObjectName(QStringLiteral("Undo"));
    m_undo->setShortcuts(undoKeys());
    m_redo = new QAction(this);
    m_redo->setObjectName(QStringLiteral("Redo"));
    m_redo->setShortcuts(redoKeys());
    for (QAction* action : { m_undo, m_redo }) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    const auto showSteps = [this] {
        m_undo->setEnabled(m_undoStack->canUndo());
        m_undo->setText(
            m_undoStack->canUndo() ? QStringLiteral("Undo %1").arg(m_undoStack->undoText()) : QStringLiteral("Undo"));
        m_redo->setEnabled(m_undoStack->canRedo());
        m_redo->setText(
            m_undoStack->canRedo() ? QStringLiteral("Redo %1").arg(m_undoStack->redoText()) : QStringLiteral("Redo"));
    };
    connect(m_undoStack, &QUndoStack::indexChanged, this, showSteps);
    connect(m_undoStack, &QUndoStack::cleanChanged, this, showSteps);
    showSteps();
    connect(m_undo, &QAction::triggered, this, &EditDialog::undo);
    connect(m_redo, &QAction::triggered, this, &EditDialog::redo);
    // A line edit takes the undo keys for its own typing: here they undo the
    // window's steps, the typing among them.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepUndoKeysFrom(now); });
}

EditDialog::~EditDialog()
{
    // The stack clears itself as it goes, and fields report their last edit
    // as the focus leaves them while the widgets go: all of that after the
    // window's own part has gone, so none of it may reach the window.
    disconnect(qApp, nullptr, this, nullptr);
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    delete m_undoStack;
}

void EditDialog::setUpEditing(QAbstractButton& ok, QAbstractButton& cancel)
{
    connect(&ok, &QAbstractButton::clicked, this, &EditDialog::pressOk);
    // Cancel discards without asking; Escape and the close button ask first.
    connect(&cancel, &QAbstractButton::clicked, this, [this] { QDialog::reject(); });
    pressWithCtrlReturn(ok);
}

void EditDialog::addUndoToMenu(QWidget& widget)
{
    const QList<QAction*> actions = widget.actions();
    widget.insertActions(actions.isEmpty() ? nullptr : actions.first(), { m_undo, m_redo });
    if (!actions.isEmpty()) {
        auto* separator = new QAction(&widget);
        separator->setSeparator(true);
        widget.insertAction(actions.first(), separator);
    }
}

void EditDialog::keepUndoKeysFrom(QWidget* widget)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget); line && isAncestorOf(line))
        line->installEventFilter(this); // once: installing again only moves it to the front
}

bool EditDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isUndoOrRedoKey(*static_cast<QKeyEvent*>(event))) {
        // Not taken by the line edit: the window's shortcut gets the key.
        event->ignore();
        return true;
    }
    return FormDialog::eventFilter(watched, event);
}

void EditDialog::showEvent(QShowEvent* event)
{
    FormDialog::showEvent(event);
    if (!event->spontaneous()) {
        load();
        centreOnScreen(*this);
    }
}

void EditDialog::undo()
{
    commitTyping();
    m_undoStack->undo();
}

void EditDialog::redo()
{
    // What is being typed would be a new step, after which there is nothing to redo.
    commitTyping();
    m_undoStack->redo();
}

void EditDialog::pressOk()
{
    // Pressing OK is not always a focus change (a shortcut, a click that
    // does not take the focus): the text being typed is taken here.
    commitTyping();
    if (const std::optional<QString> said = save()) {
        showStatus(*said);
        accept();
    }
}

void EditDialog::reject()
{
    ensureForm();
    commitTyping();
    if (hasEdits() && askToDiscardChanges() != Answer::Confirm)
        return;
    QDialog::reject();
}

bool EditDialog::saveFile(const std::string& path, bool readCompletely, const std::function<ErrorText()>& write)
{
    if (readCompletely)
        return !showUnhandledError(write());
    // What was not read was never shown: saving would drop it.
    if (askToReplaceIncompleteFile(path) != Answer::Confirm)
        return false;
    return !showUnhandledError(replaceKeepingUnreadableCopy(parentFolder(path), path, write));
}

} // namespace qs::ui
