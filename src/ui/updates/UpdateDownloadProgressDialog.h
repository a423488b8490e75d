/*
 * Declares a dialog that its owner drives from outside and that ends in one of two final states.
 * Progress, status lines and the outcome come in through the setters and the two show calls, and
 * answers go back as signals. The dialog keeps the last values and its child widgets as members,
 * and the accessors only read them. Keys, resizing, showing and closing pass through overrides
 * here before QDialog's own handling can apply.
 */
#pragma once

#include <QDialog>

// Only pointers to these classes are held, so forward declarations are enough; code that calls
// into a widget it got from an accessor has to include that widget's header.
class QLabel;
class QPushButton;
class UpdateDialogCloseButton;
class UpdateDownloadGradientBar;

// Shows a running update and ends in failure (red status, retry, closable)
// or success ("got it"). A passive view: its owner pushes progress and
// listens to retryRequested and failureCancelled.
class UpdateDownloadProgressDialog : public QDialog
{
    Q_OBJECT
public:
    enum class State { Running, Failure, Success };

    // A call with three arguments takes this form, the third being the parent; the form with
    // `extra` has no default and needs all four.
    UpdateDownloadProgressDialog(const QString &title, const QString &availableVersion, QWidget *parent = nullptr);
    // The form other subsystems use; `extra` is shown nowhere.
    UpdateDownloadProgressDialog(const QString &title, const QString &availableVersion, const QString &extra,
                                 QWidget *parent);

    static QString normalizeVersion(const QString &version);

    void setIcon(const QPixmap &picture);
    void setVersions(const QString &current, const QString &available);
    void resetProgress();
    void setProgress(int percent);
    void setStatusText(const QString &text);
    void showFailure(const QString &detail);
    void showSuccess(const QString &version);

    State state() const;
    bool isFailureShown() const { return m_failureShown; }
    int lastPercent() const { return m_lastPercent; }
    QString currentVersion() const { return m_currentVersion; }
    QString availableVersion() const { return m_availableVersion; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *iconLabel() const { return m_iconLabel; }
    QLabel *versionsLabel() const { return m_versionsLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    UpdateDownloadGradientBar *progressBar() const { return m_bar; }
    QPushButton *actionButton() const { return m_actionButton; }
    UpdateDialogCloseButton *closeButton() const { return m_closeButton; }
    QString statusColor() const { return m_statusColor; }

signals:
    void retryRequested();
    void failureCancelled();
    // Every line the status label shows, also those replaced before a
    // repaint; lastPercent() holds the bar's value of the moment.
    void statusChanged(const QString &text);

public slots:
    // QDialog leads both Escape and the closing of a visible window to reject(). As keyPressEvent
    // and closeEvent are overridden too, keep the three in agreement on when the dialog may go
    // away.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build(const QString &title, const QString &availableVersion);
    void restoreRunningLayout();
    void onRetry();
    void setActionTo(bool retry);
    void setFinalGaps(bool final);
    void setStatusColor(const char *colour);
    void refreshVersionText();
    QString percentLine() const;
    void showStatus(const QString &text);

    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_versionsLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    UpdateDownloadGradientBar *m_bar = nullptr;
    QWidget *m_gapAboveBar = nullptr;
    QWidget *m_gapAboveStatus = nullptr;
    QPushButton *m_actionButton = nullptr;
    UpdateDialogCloseButton *m_closeButton = nullptr;
    // Two flags stand behind three states, and both start false. State has no value for both being
    // true, so code that sets one has to keep the other false.
    bool m_failureShown = false;
    bool m_succeeded = false;
    // Starts at -1, outside 0 to 100, so lastPercent() can be told from a real 0 percent.
    int m_lastPercent = -1;
    QString m_currentVersion;
    QString m_availableVersion;
    QString m_statusColor;
    // Names no connection until one is assigned. Disconnecting through such a handle cuts just
    // that one link and leaves other listeners alone.
    QMetaObject::Connection m_actionConnection;
};
