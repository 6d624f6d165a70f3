/*
 * Lets the user pick a device from the workspace's EDS folder and bring new data sheets into it.
 * Each showing runs showEvent, reloadCatalogue and applyFilter in that order: the folder is read,
 * the entries go to the model, and the filter decides which rows and which status text appear.
 * File dialogs, folder dialogs and drops all end in importPaths, which reloads the list afterwards
 * with the last imported file selected. A choice leaves through m_chosen, set just before the
 * dialog is accepted. The widgets and the model exist only after buildForm, so code that can run
 * earlier calls ensureForm first.
 */
#include "eds/gui/CataloguePickerDialog.h"

#include "common/gui/BusyCursor.h"
#include "common/gui/Messages.h"
#include "common/gui/Prompts.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "eds/CatalogueImport.h"
#include "eds/EdsText.h"
#include "eds/gui/CatalogueModel.h"
#include "ui_CataloguePickerDialog.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QShowEvent>
#include <QUrl>

#include <sys/stat.h>

namespace qs {
namespace {

constexpr int kColumnWidths[CatalogueModel::ColumnCount] = { 160, 180, 65, 80, 85, 100 };

bool hasEdsExtension(const std::string& path)
{
    const std::string extension = eds::kFileExtension;
    // The path must be longer than the extension, which also keeps the substr offset from wrapping
    // below zero.
    return path.size() > extension.size()
        && eds::sameName(std::string_view(path).substr(path.size() - extension.size()), extension);
}

bool isFolder(const std::string& path)
{
    struct stat info { };
    // stat follows links, so a link to a folder counts as one. A path that cannot be examined is
    // no folder, and importPaths then hands it on as a file.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// The workspace is held by reference and must outlive the dialog. The first import dialog opens in
// the home folder; later ones open where the last import looked.
CataloguePickerDialog::CataloguePickerDialog(const Workspace& workspace, QWidget* parent)
    : ui::FormDialog(parent, "FCatalogue")
    , m_ui(std::make_unique<Ui::CataloguePickerDialog>())
    , m_workspace(workspace)
    , m_importFolder(ui::corePath(QDir::homePath()))
{
    setModal(true);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
CataloguePickerDialog::~CataloguePickerDialog() = default;

void CataloguePickerDialog::buildForm()
{
    m_model = new CatalogueModel(this);
    m_ui->setupUi(this);

    QTableView& list = *m_ui->CatalogueList;
    // The view gets its selection model from setModel, so this must come before the currentChanged
    // connection below; setting another model later would lose that connection.
    list.setModel(m_model);
    for (int column = 0; column < CatalogueModel::ColumnCount; ++column)
        list.setColumnWidth(column, kColumnWidths[column]);
    // Shows the order the model starts with; the two have to agree.
    list.horizontalHeader()->setSortIndicator(CatalogueModel::ProductColumn, Qt::AscendingOrder);
    list.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list.verticalHeader()->setDefaultSectionSize(21);
    m_ui->E_Filter->installEventFilter(this);

    connect(m_ui->E_Filter, &QLineEdit::textChanged, this, &CataloguePickerDialog::applyFilter);
    connect(list.selectionModel(), &QItemSelectionModel::currentChanged, this, &CataloguePickerDialog::updateUseButton);
    // A model reset clears the current row without a currentChanged signal, so the button needs
    // this connection as well.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CataloguePickerDialog::updateUseButton);
    connect(&list, &QAbstractItemView::doubleClicked, this, &CataloguePickerDialog::useCurrent);
    connect(m_ui->Btn_Use, &QPushButton::clicked, this, &CataloguePickerDialog::useCurrent);
    connect(m_ui->Btn_ImportEds, &QPushButton::clicked, this, &CataloguePickerDialog::importFiles);
    connect(m_ui->Btn_ImportFolder, &QPushButton::clicked, this, &CataloguePickerDialog::importFolder);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

void CataloguePickerDialog::setTargetRow(int row)
{
    // The row may be set before the first showing, when the button does not exist yet.
    ensureForm();
    m_targetRow = row;
    m_ui->Btn_Use->setText(QStringLiteral("Use for row %1").arg(row));
}

void CataloguePickerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window system also sends show events, for instance when a minimized window comes back.
    // Those must not drop the selection or read the folder again.
    if (event->spontaneous())
        return;
    // Without this, a dialog closed without a choice would still report the entry of an earlier
    // showing.
    m_chosen.reset();
    reloadCatalogue();
    // The last filter stays, selected, so that typing replaces it.
    m_ui->E_Filter->selectAll();
    m_ui->E_Filter->setFocus();
}

void CataloguePickerDialog::reloadCatalogue(const std::string& selectFile)
{
    eds::CatalogueOpen opened = eds::openCatalogue(m_workspace.EdsFolder);
    // Counted here because the entries are moved into the model further down.
    const std::size_t count = opened.catalogue.entries.size();
    m_status = count == 0
        ? QStringLiteral("The catalogue is empty: import the devices' EDS files with \"Import EDS…\" or "
                         "\"Import folder…\", or drop them on this window.")
        : QStringLiteral("%1 %2 in the catalogue").arg(count).arg(QLatin1String(count == 1 ? "device" : "devices"));
    m_problems.clear();
    if (const std::size_t unread = opened.catalogue.problems.size()) {
        m_status += QStringLiteral("; %1 %2 of the EDS folder could not be read (hover for details)")
                        .arg(unread)
                        .arg(QLatin1String(unread == 1 ? "file" : "files"));
        for (const eds::CatalogueProblem& problem : opened.catalogue.problems)
            m_problems += (m_problems.isEmpty() ? QString() : QStringLiteral("\n")) + ui::qText(problem.text);
    }
    if (opened.error)
        m_status += QStringLiteral(". ") + ui::qText(*opened.error);
    m_model->setEntries(std::move(opened.catalogue.entries));
    // Follows setEntries because it selects the first row of the new list and writes m_status,
    // completed above, to the label.
    applyFilter();
    if (!selectFile.empty()) {
        int row = m_model->rowOfFile(selectFile);
        if (row < 0) { // hidden by the filter: the new entry matters more
            // Clearing the box emits textChanged, which runs applyFilter before clear returns, so
            // the second lookup sees the unfiltered rows. If the file still has no row, selectRow
            // gets -1 and leaves nothing selected.
            m_ui->E_Filter->clear();
            row = m_model->rowOfFile(selectFile);
        }
        selectRow(row);
    }
}

void CataloguePickerDialog::applyFilter()
{
    m_model->setFilter(ui::coreText(m_ui->E_Filter->text()));
    selectRow(0);
    // Works on a copy, so that the suffix does not pile up in m_status with each key typed. With
    // 12 entries and 3 matches the label reads "12 devices in the catalogue, 3 shown".
    QString status = m_status;
    const int shown = m_model->rowCount();
    if (m_model->entryCount() > 0 && static_cast<std::size_t>(shown) != m_model->entryCount())
        status += QStringLiteral(", %1 shown").arg(shown);
    m_ui->L_Status->setText(status);
    m_ui->L_Status->setToolTip(m_problems);
}

// A row outside the list, such as row 0 when nothing matches, clears the current entry.
void CataloguePickerDialog::selectRow(int row)
{
    QTableView& list = *m_ui->CatalogueList;
    if (row < 0 || row >= m_model->rowCount()) {
        list.setCurrentIndex(QModelIndex());
    } else {
        const QModelIndex index = m_model->index(row, CatalogueModel::ProductColumn);
        list.setCurrentIndex(index);
        list.scrollTo(index);
    }
    // Called directly because setting the index that is already current emits no signal.
    updateUseButton();
}

void CataloguePickerDialog::updateUseButton()
{
    m_ui->Btn_Use->setEnabled(m_model->entry(m_ui->CatalogueList->currentIndex().row()) != nullptr);
}

void CataloguePickerDialog::useCurrent()
{
    // A double click gets here without passing the button's enabled state, so the entry is checked
    // again.
    const eds::CatalogueEntry* entry = m_model->entry(m_ui->CatalogueList->currentIndex().row());
    if (entry == nullptr)
        return;
    // Copied, since the pointer leads into the model's entries, which the next reload replaces.
    m_chosen = *entry;
    accept();
}

void CataloguePickerDialog::importFiles()
{
    const std::vector<std::string> paths = ui::askOpenFiles(
        this, QStringLiteral("Import EDS"), m_importFolder, QStringLiteral("EDS files (*.eds *.EDS);;All files (*)"));
    if (paths.empty())
        return;
    const std::size_t slash = paths.front().find_last_of('/');
    // Keeps the folder part for the next import: "/home/a/x.eds" gives "/home/a", and "/x.eds"
    // gives "/" rather than an empty text.
    if (slash != std::string::npos)
        m_importFolder = slash == 0 ? "/" : paths.front().substr(0, slash);
    importPaths(paths);
}

void CataloguePickerDialog::importFolder()
{
    const std::optional<std::string> folder
        = ui::askOpenFolder(this, QStringLiteral("Import every EDS file of a folder"), m_importFolder);
    if (!folder)
        return;
    m_importFolder = *folder;
    importPaths({ *folder });
}

void CataloguePickerDialog::importPaths(const std::vector<std::string>& paths)
{
    // A folder stands for the data sheets directly in it.
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (!isFolder(path)) {
            files.push_back(path);
            continue;
        }
        const eds::EdsFiles listed = eds::listEdsFiles(path);
        // A folder that cannot be listed ends the whole import before any file has been taken in.
        if (ui::showUnhandledError(listed.error))
            return;
        // Only a folder given alone is reported as empty; among several paths it simply adds
        // nothing.
        if (listed.paths.empty() && paths.size() == 1) {
            ui::showCheckMessage(QStringLiteral("The folder \"%1\" holds no EDS file.").arg(ui::qPath(path)));
            return;
        }
        files.insert(files.end(), listed.paths.begin(), listed.paths.end());
    }
    eds::ImportReport report;
    {
        // The inner block ends the busy cursor before the question below is asked.
        ui::BusyCursor busy;
        report = eds::importEdsFiles(m_workspace.EdsFolder, files);
    }
    // Another maker's sheet under the same name goes in only with the user's word.
    if (report.count(eds::ImportOutcome::WouldReplace) > 0
        && ui::askToConfirm(
               ui::qText(report.wouldReplace() + ".\nReplace the catalogue's files?"), QStringLiteral("Replace"))
            == ui::Answer::Confirm) {
        ui::BusyCursor busy;
        for (std::size_t i = 0; i < report.results.size(); ++i) {
            // Result i belongs to files[i], so neither list may be reordered or shortened before
            // this loop. The new result overwrites the old one, so that the summary tells the
            // final outcome; without consent the entries stay WouldReplace.
            if (!report.results[i].error && report.results[i].outcome == eds::ImportOutcome::WouldReplace)
                report.results[i] = eds::importEdsFile(m_workspace.EdsFolder, files[i], eds::OtherProduct::Replace);
        }
    }
    {
        ui::BusyCursor busy;
        // Reloads before the summary is shown, so the list behind the message already holds the
        // new devices.
        reloadCatalogue(report.lastFileName());
    }
    if (report.refused() > 0)
        ui::showCheckMessage(ui::qText(report.summary()));
    else
        ui::showPlainMessage(ui::qText(report.summary()));
    m_ui->CatalogueList->setFocus();
}

std::vector<std::string> CataloguePickerDialog::droppedPaths(const QMimeData& data)
{
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        // The bytes of the name as the file system has them, also where they are not UTF-8.
        const std::string path = ui::corePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
        // The extension is tested first, so the file system is asked only about other names.
        if (hasEdsExtension(path) || isFolder(path))
            paths.push_back(path);
    }
    return paths;
}

void CataloguePickerDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // An enter event that is not accepted makes Qt withhold the drop. The move handler repeats the
    // same test, so the answer stays the same while the pointer moves.
    if (!droppedPaths(*event->mimeData()).empty())
        event->acceptProposedAction();
}

void CataloguePickerDialog::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedPaths(*event->mimeData()).empty())
        event->acceptProposedAction();
}

void CataloguePickerDialog::dropEvent(QDropEvent* event)
{
    const std::vector<std::string> paths = droppedPaths(*event->mimeData());
    if (paths.empty())
        return;
    event->acceptProposedAction();
    importPaths(paths);
}

bool CataloguePickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Down and Page Down in the filter box go on to the list.
    if (watched == m_ui->E_Filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && m_model->rowCount() > 0) {
            m_ui->CatalogueList->setFocus();
            // The key is consumed here: it moves the focus but not the current row. With no rows
            // shown it stays with the filter box.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qs
