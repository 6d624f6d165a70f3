#include "workspace/gui/FolderChooserDialog.h"

#include "common/Paths.h"
#include "ui_FolderChooserDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStringList>

namespace qs {
namespace {

// Hides the root's siblings, so that the root's parent folder can serve as
// the invisible top of the tree and the root itself shows as its one item.
class SubtreeFilter : public QSortFilterProxyModel {
public:
    explicit SubtreeFilter(const QPersistentModelIndex& root, QObject* parent)
        : QSortFilterProxyModel(parent)
        , m_root(root)
        , m_rootParent(root.parent())
    {
    }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override
    {
        if (!m_root.isValid() || sourceParent != m_rootParent)
            return true;
        return sourceModel()->index(sourceRow, 0, sourceParent) == m_root;
    }

private:
    QPersistentModelIndex m_root;
    QPersistentModelIndex m_rootParent;
};

} // namespace

FolderChooserDialog::FolderChooserDialog(
    const QString& title, const QString& root, const QString& folder, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::FolderChooserDialog>())
{
    m_ui->setupUi(this);
    setWindowTitle(title);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_model->setReadOnly(true);

    QModelIndex top; // the invisible parent of the items the user sees first
    if (folderExists(root.toStdString())) {
        m_root = root;
        const QString rootParent = QFileInfo(root).absolutePath();
        m_model->setRootPath(rootParent);
        m_rootIndex = m_model->index(root);
        top = m_model->index(rootParent);
    } else {
        m_model->setRootPath(QString());
    }

    m_tree = new SubtreeFilter(m_rootIndex, this);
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
    if (!folder.isEmpty())
        preselected = m_tree->mapFromSource(m_model->index(folder));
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

FolderChooserDialog::~FolderChooserDialog() = default;

QString FolderChooserDialog::selectedFolder() const
{
    const QModelIndex current = m_tree->mapToSource(m_ui->folderTree->currentIndex());
    if (!current.isValid())
        return {};
    if (m_root.isEmpty())
        return QDir::toNativeSeparators(m_model->filePath(current));

    // Built from the root text as given rather than from the model's own
    // spelling of the path, which may differ (a link, "//" and the like).
    QStringList below;
    QModelIndex index = current;
    for (; index.isValid() && index != m_rootIndex; index = index.parent())
        below.prepend(m_model->fileName(index));
    if (!index.isValid())
        return {}; // outside the root: the filter keeps this from happening
    QString path = m_root;
    for (const QString& name : below)
        path += QLatin1Char(kPathSeparator) + name;
    return path;
}

void FolderChooserDialog::updateOkButton()
{
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!selectedFolder().isEmpty());
}

bool chooseFolder(QWidget* parent, const std::string& title, const std::string& root, std::string& folder)
{
    if (!folderExists(folder))
        folder.clear();
    FolderChooserDialog dialog(
        QString::fromStdString(title), QString::fromStdString(root), QString::fromStdString(folder), parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString chosen = dialog.selectedFolder();
    if (chosen.isEmpty())
        return false;
    folder = chosen.toStdString();
    return true;
}

} // namespace qs
