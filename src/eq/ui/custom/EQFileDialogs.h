#pragma once

#include <QString>

#include <functional>

class QFileDialog;
class QWidget;

// The open and save dialogs of the EQ import and export, behind a seam: the
// program uses the system's file dialogs, tests put scripted answers in.
// Each returns the chosen path, or empty when the user cancelled.
struct EQFileDialogs
{
    std::function<QString(QWidget *owner, const QString &title, const QString &startFolder)> open;
    std::function<QString(QWidget *owner, const QString &title, const QString &defaultPath)> save;

    // The real dialogs.
    static EQFileDialogs system();
};

QString showNativeOpenDialog(QWidget *owner, const QString &title, const QString &startFolder);
QString showNativeSaveDialog(QWidget *owner, const QString &title, const QString &defaultPath);
void setDialogStartFolder(QFileDialog *dialog, const QString &folder);

// Where both dialogs start: the desktop, else the program's folder.
QString eqDialogStartFolder();
