/*
 * Asks for a new project's name and passes it, with the destination folder, to the workspace,
 * which creates the project. The buttons first update the may-close flag and then call done(),
 * which asks FormCloseQuery before the dialog ends. The destination folder has to be set before OK
 * is clicked, as an empty one is refused.
 */
#include "workspace/Unewp.h"

#include "common/Messages.h"
#include "common/WidgetTools.h"
#include "ui_Unewp.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace qs {

TFsaveproj::TFsaveproj(Workspace& workspace, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TFsaveproj>())
    , m_workspace(workspace)
{
    m_ui->setupUi(this);
    // A small tool window whose title bar has no buttons: the dialog is left
    // through OK or Cancel.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    connect(m_ui->bitbtn1, &QPushButton::clicked, this, [this] {
        BitBtn1Click();
        done(QDialog::Accepted);
    });
    connect(m_ui->bitbtn2, &QPushButton::clicked, this, [this] {
        BitBtn2Click();
        done(QDialog::Rejected);
    });
}

TFsaveproj::~TFsaveproj() = default;

void TFsaveproj::setDestinationFolder(const std::string& folder)
{
    m_destinationFolder = folder;
}

// QDialog's accept() and reject() end here too, so they pass the same query as the buttons.
void TFsaveproj::done(int result)
{
    if (FormCloseQuery())
        QDialog::done(result);
}

void TFsaveproj::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as after minimising, and must not wipe
    // a name being typed.
    if (!event->spontaneous()) {
        FormShow();
        ui::centreOnScreen(*this);
    }
}

void TFsaveproj::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFsaveproj::keyPressEvent(QKeyEvent* event)
{
    // Escape means Cancel here, not a bare close request that the may-close
    // flag could refuse.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_ui->bitbtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFsaveproj::FormShow()
{
    setWindowTitle(QStringLiteral("New project"));
    m_ui->Edit1->clear();
    m_typedName.clear();
    m_ui->Label1->show();
    m_ui->Edit1->setFocus();
}

void TFsaveproj::BitBtn1Click()
{
    m_mayClose = true;
    m_typedName = m_ui->Edit1->text().toStdString(); // as typed: no trimming
    const NewProjectOutcome outcome = m_workspace.createProject(m_destinationFolder, m_typedName);
    // The outcome decides, not the messages: a folder that mkdir cannot create is refused without
    // one.
    m_mayClose = outcome.mayClose;
    for (const std::string& message : outcome.messages)
        ui::showPlainMessage(QString::fromStdString(message));
}

void TFsaveproj::BitBtn2Click()
{
    // Lifts a refusal left by an earlier failed OK, so that Cancel can still leave.
    m_mayClose = true;
}

} // namespace qs
