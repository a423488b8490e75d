#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The part every profile request dialog shares: the error line and the
// pending flag that only the main window sets around a request.
class AccountRequestDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AccountRequestDialog(QWidget *parent = nullptr);

    QLabel *errorLabel = nullptr;
    bool submitting = false;

public slots:
    void setSubmitting(bool on);
    void setErrorText(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideError();
    // Typing in `edit` hides a shown error.
    void hideErrorOnEdit(QLineEdit *edit);
};
