/*
 * Holds the answer together with the current design sizes, which the layout switch writes and the
 * text measuring reads.
 */
#pragma once

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class UpdateFillGradientButton;
class UpdateOutlineGradientButton;

// The two-button question of updates: the caller sets the four texts, runs
// it modally and reads choice(): 1 accepted, 2 declined, 0 not answered.
class UpdateAvailableDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateAvailableDialog(QWidget *parent = nullptr);

    // Clears the previous answer and fits the height to the texts.
    void setContent(const QString &title, const QString &message, const QString &cancelText,
                    const QString &confirmText);
    // Has to come before setContent(), which measures with the widths set here.
    void useWideLayout();
    int choice() const { return m_choice; }

    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *messageLabel() const { return m_messageLabel; }
    UpdateOutlineGradientButton *cancelButton() const { return m_cancelButton; }
    UpdateFillGradientButton *confirmButton() const { return m_confirmButton; }

public slots:
    // Turns a dismissal without a click into answer 2, so 0 remains only until the dialog is
    // finished.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_choice = 0;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_messageLabel = nullptr;
    UpdateOutlineGradientButton *m_cancelButton = nullptr;
    UpdateFillGradientButton *m_confirmButton = nullptr;
    QWidget *m_buttonBar = nullptr;
    QWidget *m_titleGap = nullptr;
    QWidget *m_bottomSpacer = nullptr;
    QHBoxLayout *m_buttonRow = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    // The title is measured at this width less 48 for the side margins.
    int m_designWidth = 364;
    int m_minimumHeight = 154;
    // Must equal the message label's fixed width, or the measured height would not match the drawn
    // wrapping.
    int m_messageWidth = 316;
};
