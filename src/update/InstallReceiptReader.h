#pragma once

#include <QCoreApplication>
#include <QString>

namespace RemoteUpdate {

// The main window's side of the installer receipt: what the last
// installation did, as the text shown at the next start. Reading removes
// the file, so each outcome is shown once.
class InstallReceiptReader
{
    Q_DECLARE_TR_FUNCTIONS(InstallReceiptReader)

public:
    struct Result
    {
        bool found = false;  // a receipt was read and understood
        bool failed = false; // the installer was not started
        QString message;     // the text to show; empty when nothing is to be shown
    };

    // "remoteupdate/last-install-receipt.json" under the application data folder.
    static QString defaultPath();
    static Result readAndRemove(const QString &path);
    static Result parse(const QByteArray &content);
};

} // namespace RemoteUpdate
