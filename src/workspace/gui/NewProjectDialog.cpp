#include "workspace/gui/NewProjectDialog.h"

#include "common/Paths.h"
#include "common/gui/Messages.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "ui_NewProjectDialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace qs {
namespace {

constexpr const char* kCreateAnyway = "Create anyway";

} // namespace

NewProjectDialog::NewProjectDialog(Workspace& workspace, QWidget* parent)
    : ui::FormDialog(parent, "Fsaveproj")
    , m_ui(std::make_unique<Ui::NewProjectDialog>())
    , m_workspace(workspace)
{
    // A small tool window whose title bar has no buttons: the dialog is left
    // through OK or Cancel.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
}

NewProjectDialog::~NewProjectDialog() = default;

void NewProjectDialog::buildForm()
{
    m_ui->setupUi(this);

    connect(m_ui->bitbtn1, &QPushButton::clicked, this, [this] {
        createProject();
        // Called after a refusal too; done then ignores it because the flag is false.
        done(QDialog::Accepted);
    });
    connect(m_ui->bitbtn2, &QPushButton::clicked, this, [this] {
        cancel();
        done(QDialog::Rejected);
    });
    ui::pressWithCtrlReturn(*m_ui->bitbtn1);
}

void NewProjectDialog::setDestinationFolder(const std::string& folder)
{
    m_destinationFolder = folder;
}

void NewProjectDialog::done(int result)
{
    if (mayClose())
        QDialog::done(result);
}

void NewProjectDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and must not wipe a half-typed name.
    if (!event->spontaneous()) {
        clearForNewName();
        ui::centreOnScreen(*this);
    }
}

void NewProjectDialog::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void NewProjectDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape means Cancel here, not a bare close request that the may-close
    // flag could refuse.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Going through the button runs cancel first, which sets the flag that done checks.
        m_ui->bitbtn2->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void NewProjectDialog::clearForNewName()
{
    setWindowTitle(QStringLiteral("New project"));
    m_ui->Edit1->clear();
    m_typedName.clear();
    m_ui->Label1->show();
    m_ui->Edit1->setFocus();
}

void NewProjectDialog::createProject()
{
    m_mayClose = true;
    m_typedName = ui::corePath(m_ui->Edit1->text()); // as typed: no trimming
    // Only a Windows updater is refused such a folder (a native one takes
    // it), so the name is the user's to keep.
    if (isPlainFolderName(m_typedName) && !isWindowsOpenableName(m_typedName)
        && ui::askToConfirm(QStringLiteral("The Windows updater could not be handed this project's image: a Windows "
                                           "program cannot open %1. Create the project anyway?")
                                .arg(QString::fromLatin1(kNamesWindowsCannotOpen)),
               QString::fromLatin1(kCreateAnyway))
            != ui::Answer::Confirm) {
        m_mayClose = false;
        return;
    }
    const NewProjectOutcome outcome = m_workspace.createProject(m_destinationFolder, m_typedName);
    m_mayClose = outcome.mayClose;
    for (const std::string& message : outcome.messages)
        ui::showPlainMessage(ui::qText(message));
}

void NewProjectDialog::cancel()
{
    m_mayClose = true;
}

} // namespace qs
