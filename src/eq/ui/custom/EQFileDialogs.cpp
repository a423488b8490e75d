/*
 * Asks for the path of an EQ file to open or save. Both dialogs are set up on the stack and run
 * through runDialog, which turns the user's answer into one path or an empty string.
 * EQFileDialogs::system bundles the two functions so that callers reach them through replaceable
 * members.
 */
#include "eq/ui/custom/EQFileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Not translated: the same on every language.
const QStringList kFileTypes{QStringLiteral("EQ JSON (*.json)"), QStringLiteral("All Files (*.*)")};

QString runDialog(QFileDialog &dialog)
{
    dialog.setNameFilters(kFileTypes);
    dialog.selectNameFilter(kFileTypes.first());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QWidget *ownerWindow(QWidget *owner)
{
    // The dialog is attached to the top-level window, not to the small widget that asked; without
    // an owner it has no parent.
    return owner ? owner->window() : nullptr;
}

} // namespace

void setDialogStartFolder(QFileDialog *dialog, const QString &folder)
{
    if (!dialog || folder.trimmed().isEmpty())
        return;
    // A blank or missing folder leaves the dialog at its own default place.
    if (QFileInfo(folder).isDir())
        dialog->setDirectory(folder);
}

QString showNativeOpenDialog(QWidget *owner, const QString &title, const QString &startFolder)
{
    QFileDialog dialog(ownerWindow(owner), title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    setDialogStartFolder(&dialog, startFolder);
    return runDialog(dialog);
}

QString showNativeSaveDialog(QWidget *owner, const QString &title, const QString &defaultPath)
{
    QFileDialog dialog(ownerWindow(owner), title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an ending gets one: "rock" becomes "rock.json".
    dialog.setDefaultSuffix(QStringLiteral("json"));
    const QFileInfo info(defaultPath);
    setDialogStartFolder(&dialog, info.absolutePath());
    // A default path that ends in a slash has no file name, so the stand-by name is offered.
    dialog.selectFile(info.fileName().isEmpty() ? QStringLiteral("EQPreset.json") : info.fileName());
    return runDialog(dialog);
}

EQFileDialogs EQFileDialogs::system()
{
    return EQFileDialogs{showNativeOpenDialog, showNativeSaveDialog};
}

QString eqDialogStartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        return desktop;
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}
