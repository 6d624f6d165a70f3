#include "common/gui/FolderChooserDialog.h"

#include "common/Paths.h"
#include "common/gui/Text.h"
#include "ui_FolderChooserDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace qs {
namespace {

// Hides the root's siblings, so that the root's parent folder can serve as
// the invisible top of the tree and the root itself shows as its one item,
// under its own name. A limited tree whose root the model cannot reach shows
// nothing rather than the whole file system.
class SubtreeFilter : public QSortFilterProxyModel {
public:
    SubtreeFilter(bool limited, const QPersistentModelIndex& root, const QString& rootName, QObject* parent)
        : QSortFilterProxyModel(parent)
        , m_limited(limited)
        , m_root(root)
        , m_rootParent(root.parent())
        , m_rootName(rootName)
    {
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && m_root.isValid() && mapToSource(index) == m_root)
            return m_rootName;
        return QSortFilterProxyModel::data(index, role);
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        if (!m_limited)
            return true;
        if (!m_root.isValid())
            return false;
        return sourceParent != m_rootParent || sourceModel()->index(sourceRow, 0, sourceParent) == m_root;
    }

private:
    bool m_limited;
    QPersistentModelIndex m_root;
    QPersistentModelIndex m_rootParent;
    QString m_rootName;
};

} // namespace

FolderChooserDialog::FolderChooserDialog(
    const QString& title, const std::string& root, const std::string& folder, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::FolderChooserDialog>())
{
    m_ui->setupUi(this);
    setWindowTitle(title);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);

    QModelIndex top; // the invisible parent of the items the user sees first
    if (folderExists(root)) {
        m_root = root;
        m_shownRoot = ui::qPath(root);
        if (!ui::pathSurvivesQt(root)) {
            // Qt's file names are Unicode: a root whose bytes are not UTF-8 is
            // reached through a name of its open handle instead.
            m_rootHandle = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (m_rootHandle >= 0)
                m_shownRoot = QStringLiteral("/proc/self/fd/%1").arg(m_rootHandle);
        }
        const QString rootParent = QFileInfo(m_shownRoot).absolutePath();
        m_model->setRootPath(rootParent);
        m_rootIndex = m_model->index(m_shownRoot);
        top = m_model->index(rootParent);
    } else {
        m_model->setRootPath(QString());
    }

    m_tree = new SubtreeFilter(!m_root.empty(), m_rootIndex, ui::qPath(lastName(root)), this);
    m_tree->setSourceModel(m_model);
    m_tree->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_tree->sort(0);

    QTreeView* view = m_ui->folderTree;
    view->setModel(m_tree);
    for (int column = 1; column < m_model->columnCount(); ++column)
        view->hideColumn(column);
    if (top.isValid()) {
        view->setRootIndex(m_tree->mapFromSource(top));
        view->expand(m_tree->mapFromSource(m_rootIndex));
    }
    QModelIndex preselected;
    if (!folder.empty()) {
        const QString shown = !m_root.empty() && liesBelow(folder, m_root)
            ? m_shownRoot + ui::qPath(folder.substr(m_root.size()))
            : ui::qPath(folder);
        preselected = m_tree->mapFromSource(m_model->index(shown));
    }
    // With nothing to preselect the root is current, so OK takes it at once.
    if (!preselected.isValid() && m_rootIndex.isValid())
        preselected = m_tree->mapFromSource(m_rootIndex);
    if (preselected.isValid()) {
        view->setCurrentIndex(preselected);
        view->scrollTo(preselected);
    }

    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, &FolderChooserDialog::updateOkButton);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    updateOkButton();
}

FolderChooserDialog::~FolderChooserDialog()
{
    if (m_rootHandle >= 0)
        ::close(m_rootHandle);
}

std::string FolderChooserDialog::selectedFolder() const
{
    const QModelIndex current = m_tree->mapToSource(m_ui->folderTree->currentIndex());
    if (!current.isValid())
        return {};
    if (m_root.empty())
        return ui::corePath(QDir::toNativeSeparators(m_model->filePath(current)));

    // Built from the root as given rather than from the model's own
    // spelling of the path, which may differ (a link, "//" and the like).
    QStringList below;
    QModelIndex index = current;
    for (; index.isValid() && index != m_rootIndex; index = index.parent())
        below.prepend(m_model->fileName(index));
    if (!index.isValid())
        return {}; // outside the root: the filter keeps this from happening
    std::string path = m_root;
    for (const QString& name : below)
        path = joinPath(path, ui::corePath(name));
    return path;
}

void FolderChooserDialog::updateOkButton()
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!selectedFolder().empty());
}

} // namespace qs
