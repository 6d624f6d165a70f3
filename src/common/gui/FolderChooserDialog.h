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
// exist the whole file system is offered. Paths come in and go out as the
// file system's bytes: a root whose name is not valid UTF-8 limits the tree
// all the same, and the chosen folder lies below it byte for byte.
class FolderChooserDialog : public QDialog {
    Q_OBJECT

public:
    // `folder` is preselected when it lies in the tree; otherwise the root is,
    // when it exists.
    explicit FolderChooserDialog(
        const QString& title, const std::string& root, const std::string& folder, QWidget* parent = nullptr);
    ~FolderChooserDialog() override;

    // The full path of the selected folder, empty when none is. Below an
    // existing root it always begins with the root exactly as given, so the
    // caller can cut the root off to get the relative part.
    std::string selectedFolder() const;

private:
    void updateOkButton();

    std::unique_ptr<Ui::FolderChooserDialog> m_ui;
    QFileSystemModel* m_model = nullptr;
    QSortFilterProxyModel* m_tree = nullptr; // what the view shows of m_model
    std::string m_root; // empty when the tree is not limited
    QString m_shownRoot; // the root as the model reaches it
    int m_rootHandle = -1; // an open root that Qt cannot name, reached through /proc/self/fd
    QPersistentModelIndex m_rootIndex; // the root in m_model
};

} // namespace qs
