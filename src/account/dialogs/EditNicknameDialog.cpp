/*
 * Asks for a new nickname and keeps it within a weight limit while the user types. Each text
 * change runs through applyWeightLimit(), which cuts the text with limitedByWeight() and writes it
 * back only if something was cut. OK accepts the dialog when the trimmed text is not empty, and
 * nickname() then gives the result.
 */
#include "account/dialogs/EditNicknameDialog.h"

#include "account/ProfileEditDialogStyle.h"
#include "account/dialogs/EditDialogFrame.h"
#include "ui/widgets/PaintHelpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

NicknameConfirmButton::NicknameConfirmButton(const QString &text, QWidget *parent)
    : ConfirmButton(text, parent)
{
    setFont(ProfileEditDialogStyle::dialogFont(16, false));
}

EditNicknameDialog::EditNicknameDialog(const QString &currentNickname, QWidget *parent)
    : QDialog(parent)
{
    QVBoxLayout *layout = EditDialogFrame::setUp(this, 388, 230, tr("重命名"));
    nicknameEdit = new QLineEdit(this);
    nicknameEdit->setFixedSize(332, 44);
    nicknameEdit->setClearButtonEnabled(false);
    // Counts UTF-16 units, not weight: 24 ASCII characters weigh 24 * 5 = 120, exactly kMaxWeight.
    // Heavier text is cut earlier by applyWeightLimit().
    nicknameEdit->setMaxLength(24);
    nicknameEdit->setPlaceholderText(tr("请输入新的昵称"));
    nicknameEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ProfileEditDialogStyle::applyLineEditStyle(
        nicknameEdit,
        QStringLiteral("QLineEdit {  background: #252638;  border: none;  border-radius: %1px;  padding: 0 %2px;"
                       "  color: #FFFFFF;  font-family: %3;  font-weight: 400;  font-size: 14px;"
                       "  selection-background-color: #6532CB;}")
                .arg(16)
                .arg(20)
                .arg(uiFontFamilyList())
            + ProfileEditDialogStyle::placeholderSizeRule());
    // The limit is applied by hand because textChanged is not connected yet at this point.
    nicknameEdit->setText(limitedByWeight(currentNickname.trimmed()));
    layout->addWidget(nicknameEdit, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    cancelButton = new NicknameCancelButton(tr("取消"), this);
    confirmButton = new NicknameConfirmButton(tr("确定"), this);
    EditDialogFrame::addButtonRow(layout, this, cancelButton, confirmButton);
    connect(confirmButton, &QPushButton::clicked, this, &EditNicknameDialog::onSubmitClicked);
    connect(nicknameEdit, &QLineEdit::textChanged, this, &EditNicknameDialog::applyWeightLimit);
    applyRoundedWindowMask(this);
}

// Adds up weights from the left and stops before the first character that would pass the limit.
// Twenty ASCII letters weigh 100, one Chinese character makes 112, and a second would make 124, so
// the text is cut after 21 units.
QString EditNicknameDialog::limitedByWeight(const QString &text)
{
    int sum = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is one character of weight 12 and is taken as two units together, so
        // the cut cannot split it. A lone surrogate counts as a single unit of weight 12.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const int weight = pair ? 12 : (text.at(i).unicode() < 128 ? 5 : 12);
        if (sum + weight > kMaxWeight)
            break;
        sum += weight;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

void EditNicknameDialog::applyWeightLimit()
{
    const QString text = nicknameEdit->text();
    const QString limited = limitedByWeight(text);
    if (limited == text)
        return;
    const int cursor = nicknameEdit->cursorPosition();
    // Without the blocker setText() would emit textChanged and enter this method again. Other
    // listeners of the edit do not hear of the cut text either.
    const QSignalBlocker block(nicknameEdit);
    nicknameEdit->setText(limited);
    // setText() moves the cursor to the end, so the old position is restored, held within the
    // shorter text.
    nicknameEdit->setCursorPosition(qMin<int>(cursor, limited.size()));
}

QString EditNicknameDialog::nickname() const
{
    return nicknameEdit ? nicknameEdit->text().trimmed() : QString();
}

void EditNicknameDialog::onSubmitClicked()
{
    // A name of spaces only counts as empty: the dialog stays open and the field gets the focus.
    if (nicknameEdit->text().trimmed().isEmpty()) {
        nicknameEdit->setFocus();
        return;
    }
    accept();
}

void EditNicknameDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    applyRoundedWindowMask(this);
}
