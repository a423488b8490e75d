#pragma once

#include "account/CancelButton.h"
#include "account/ConfirmButton.h"

#include <QDialog>

class QLineEdit;

// The nickname dialog's capsules: the shared ones, both in the regular weight.
class NicknameCancelButton : public ProfileEditDialogStyle::CancelButton
{
public:
    using CancelButton::CancelButton;
};

class NicknameConfirmButton : public ProfileEditDialogStyle::ConfirmButton
{
public:
    NicknameConfirmButton(const QString &text, QWidget *parent);
};

// Renames the user. The nickname is limited by weight: 5 for an ASCII
// character, 12 for any other, 120 in all.
class EditNicknameDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EditNicknameDialog(const QString &currentNickname, QWidget *parent = nullptr);

    static constexpr int kMaxWeight = 120;
    // `text` cut before the first character that would pass kMaxWeight.
    static QString limitedByWeight(const QString &text);

    QString nickname() const;

    QLineEdit *nicknameEdit = nullptr;
    NicknameCancelButton *cancelButton = nullptr;
    NicknameConfirmButton *confirmButton = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWeightLimit();
    void onSubmitClicked();
};
