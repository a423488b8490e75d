#pragma once

#include <QDialog>

class QLineEdit;
class NicknameCancelButton;
class NicknameConfirmButton;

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
