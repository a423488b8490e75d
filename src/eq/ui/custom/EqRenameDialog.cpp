/*
 * Asks for a new name in a modal dialog and hands it back trimmed. The static run builds the
 * dialog on its stack, scales it, executes it and copies the name out only when it was confirmed.
 * While the user types, the textChanged handler keeps the text within the display-name limit;
 * Return and the confirm button both go through tryAccept, which refuses a blank name.
 */
#include "eq/ui/custom/EqRenameDialog.h"

#include "account/ProfileEditDialogStyle.h"
#include "ui/scaling/ModalDimScope.h"
#include "ui/scaling/UiScale.h"
#include "ui/widgets/PaintHelpers.h"
#include "eq/EQPresetDocument.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Set by run. The dialog lives on run's stack, so the QPointer turns null by itself when run
// returns and current() never yields a dangling pointer.
QPointer<EqRenameDialog> g_current;

class EqRenameCancelButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override { ProfileEditDialogStyle::paintGradientOutlineButton(this); }
};

class EqRenameConfirmButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *) override { ProfileEditDialogStyle::paintGradientFilledButton(this); }
};

QFont familyFont(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setFamilies(uiFontFamilies());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

void styleRenameDialogButton(QPushButton *button, int pixelSize, bool bold)
{
    button->setFixedSize(116, 44);
    button->setFlat(true);
    // Clicking a button leaves the keyboard focus in the name field, so after a refused blank name
    // the user can go on typing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAttribute(Qt::WA_TranslucentBackground);
    button->setFont(familyFont(pixelSize, bold ? QFont::Bold : QFont::Normal));
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; margin: 0; outline: none; }"));
}

} // namespace

EqRenameDialog::EqRenameDialog(const QString &initialText)
    : QDialog(nullptr)
{
    prepareModalPopup(this);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QDialog { background: #141523; border: none; }"));

    auto *title = new QLabel(tr("重命名"), this);
    title->setFixedHeight(30);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(familyFont(16, QFont::Normal));
    title->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; border: none; }"));

    m_field = new QLineEdit(this);
    m_field->setFixedSize(332, 44);
    // The starting text is cut here by hand because the textChanged handler is connected only
    // further down.
    m_field->setText(EQPresetDocument::truncateDisplayName(initialText));
    // A second limit beside truncateDisplayName: at most 15 QChars, whatever their display width.
    m_field->setMaxLength(15);
    m_field->setClearButtonEnabled(false);
    m_field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_field->setPlaceholderText(tr("请输入新的 EQ 名称"));
    m_field->setFont(familyFont(14, QFont::Normal));
    m_field->setStyleSheet(QStringLiteral("QLineEdit {  background: #252638;  border: none;  border-radius: %1px;  "
                                          "padding: 0 %2px;  color: #FFFFFF;  selection-background-color: #6532CB;}"
                                          "QLineEdit::placeholder {  color: #888A9E;}")
                               .arg(16)
                               .arg(20));
    // The same grey as #888A9E in the style sheet, set in the palette for all three color groups
    // so the hint looks alike with and without focus.
    QPalette pal = m_field->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::PlaceholderText, QColor(0x88, 0x8A, 0x9E));
    m_field->setPalette(pal);
    // Typing and pasting both end up here. Text that already fits returns early, which leaves the
    // cursor and the undo history alone.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString cut = EQPresetDocument::truncateDisplayName(text);
        if (cut == text)
            return;
        const int cursor = m_field->cursorPosition();
        // setText would emit textChanged again and re-enter this handler, so signals are blocked
        // and then put back to their former state.
        const bool was = m_field->blockSignals(true);
        m_field->setText(cut);
        // setText moves the cursor to the end, so the old position is restored, but no further
        // than the shortened text: cursor 12 in a text cut to 10 goes to 10.
        m_field->setCursorPosition(qMin(cursor, int(cut.size())));
        m_field->blockSignals(was);
    });
    connect(m_field, &QLineEdit::returnPressed, this, &EqRenameDialog::tryAccept);

    m_cancel = new EqRenameCancelButton(tr("取消"), this);
    m_confirm = new EqRenameConfirmButton(tr("确定"), this);
    styleRenameDialogButton(m_cancel, 16, false);
    styleRenameDialogButton(m_confirm, 16, true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &EqRenameDialog::tryAccept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(0);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(m_field, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(24);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_field->setFocus();
    // A present name is selected as a whole, so the first key typed replaces it.
    if (!m_field->text().isEmpty())
        m_field->selectAll();
}

EqRenameDialog::~EqRenameDialog() = default;

EqRenameDialog *EqRenameDialog::current()
{
    return g_current;
}

void EqRenameDialog::tryAccept()
{
    // Spaces alone count as blank. The dialog then stays open with the focus back in the field.
    if (m_field->text().trimmed().isEmpty()) {
        m_field->setFocus();
        return;
    }
    accept();
}

bool EqRenameDialog::run(QWidget *page, const QString &initialText, QString *name)
{
    EqRenameDialog dialog(initialText);
    // Held until run returns, so the dimming lasts as long as the dialog is open. Declared after
    // the dialog, it ends before the dialog is destroyed.
    std::optional<ModalDimScope> dim;
    if (showModalDim())
        dim.emplace();
    // The size follows from the layout: 28 + 332 + 28 = 388 wide, and 28 + 30 + 28 + 44 + 28 + 44
    // + 28 = 230 high. Changing a margin, the field or the buttons means changing these numbers
    // too.
    applyPopupScale(&dialog, page, 388, 230, 24);
    g_current = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // On cancel the caller's string stays untouched; a null name only asks whether the dialog was
    // confirmed.
    if (accepted && name)
        *name = dialog.m_field->text().trimmed();
    return accepted;
}
