#pragma once

#include <QDialog>
#include <QPersistentModelIndex>

#include <memory>
#include <string>

class QFileSystemModel;
class QSortFilterProxyModel;
namespace Ui {
class FolderChooserDialog;
}

namespace qs {

// A modal tree of folders below a root folder. The user can select the root
// or any folder below it and cannot browse above it; when the root does not
// exist the whole file system is offered.
class FolderChooserDialog : public QDialog {
    Q_OBJECT

public:
    // `folder` is preselected when it lies in the tree; otherwise the root is,
    // when it exists.
    explicit FolderChooserDialog(
        const QString& title, const QString& root, const QString& folder, QWidget* parent = nullptr);
    ~FolderChooserDialog() override;

    // The full path of the selected folder, empty when none is. Below an
    // existing root it always begins with the root exactly as given, so the
    // caller can cut the root off to get the relative part.
    QString selectedFolder() const;

private:
    void updateOkButton();

    std::unique_ptr<Ui::FolderChooserDialog> m_ui;
    QFileSystemModel* m_model = nullptr;
    QSortFilterProxyModel* m_tree = nullptr; // what the view shows of m_model
    QString m_root; // empty when the tree is not limited
    QPersistentModelIndex m_rootIndex; // m_root in m_model
};

// The folder chooser as the workspace calls it (see qs::FolderChooser): a
// `folder` that names no existing folder is emptied first, else preselected;
// on acceptance it becomes the selected folder's full path, on cancel it
// keeps its value. Returns whether the user accepted.
bool chooseFolder(QWidget* parent, const std::string& title, const std::string& root, std::string& folder);

} // namespace qs
