/*
 * Lays out three icon-and-text pairs and an apply button in a fixed-height row and turns clicks on
 * them into signals; acting on those signals is left to whoever connects to them. The constructor
 * creates the labels first, wires them next, and sets the texts last through retranslateUi(). A
 * language change runs that same function again, so the wording is decided in one place.
 */
#include "cloud/page/CloudDownloadBottomBar.h"

#include "ui/widgets/ClickableLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

CloudDownloadBottomBar::CloudDownloadBottomBar(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(16);
    setContentsMargins(0, 0, 0, 0);
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    auto *left = new QWidget(this);
    left->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto *leftBox = new QHBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(8);
    const QString textStyle = QStringLiteral("color: #999999;font-family: 'PingFang SC','Microsoft YaHei',sans-serif;"
                                             "font-size: 8px;font-weight: 400;line-height: 11px;");
    // Addresses of the members, not their values, so the loop can store each new label in its
    // field. Both arrays must keep the same order, since index i joins an icon to its text.
    ClickableLabel **icons[] = {&m_previewIcon, &m_shareIcon, &m_deleteIcon};
    ClickableLabel **texts[] = {&m_previewText, &m_shareText, &m_deleteText};
    for (int i = 0; i < 3; ++i) {
        auto *pair = new QWidget(left);
        pair->setFixedHeight(16);
        pair->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        auto *box = new QHBoxLayout(pair);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(3);
        *icons[i] = new ClickableLabel(pair);
        (*icons[i])->setFixedSize(16, 16);
        *texts[i] = new ClickableLabel(pair);
        (*texts[i])->setFixedHeight(11);
        (*texts[i])->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        (*texts[i])->setStyleSheet(textStyle);
        (*icons[i])->setCursor(Qt::PointingHandCursor);
        (*texts[i])->setCursor(Qt::PointingHandCursor);
        box->addWidget(*icons[i], 0, Qt::AlignVCenter);
        box->addWidget(*texts[i], 0, Qt::AlignVCenter);
        leftBox->addWidget(pair);
    }
    // This list copies the pointers as they are now, so the wiring has to follow the loop that
    // creates the labels; before it they are still null.
    for (ClickableLabel *l : {m_previewIcon, m_previewText})
        connect(l, &ClickableLabel::clicked, this, &CloudDownloadBottomBar::previewRequested);
    for (ClickableLabel *l : {m_shareIcon, m_shareText})
        connect(l, &ClickableLabel::clicked, this, [this] { emit shareCodeRequested(m_shareCode); });
    for (ClickableLabel *l : {m_deleteIcon, m_deleteText})
        connect(l, &ClickableLabel::clicked, this, [this] { emit deleteRequested(m_cloudId); });
    m_apply = new QPushButton(this);
    m_apply->setFixedSize(40, 16);
    m_apply->setCursor(Qt::PointingHandCursor);
    m_apply->setStyleSheet(QStringLiteral(
        "background-color: transparent;border: 0.666667px solid #E4E4E4;color: #E4E4E4;font-family: 'PingFang SC',"
        "'Microsoft YaHei',sans-serif;font-size: 8px;font-weight: 400;border-radius: 6.66667px;line-height: 11px;"));
    connect(m_apply, &QPushButton::clicked, this, [this] { emit applyRequested(m_cloudId); });
    // The stretch of 1 gives spare width to the left group, which keeps the apply button at the
    // right edge.
    main->addWidget(left, 1, Qt::AlignLeft | Qt::AlignVCenter);
    main->addSpacing(8);
    main->addWidget(m_apply, 0, Qt::AlignRight | Qt::AlignVCenter);
    retranslateUi();
}

// Uses the labels and the button without null checks, so it may run only once the constructor has
// created them all.
void CloudDownloadBottomBar::retranslateUi()
{
    m_previewText->setText(tr("预览"));
    m_shareText->setText(tr("分享"));
    m_deleteText->setText(tr("删除"));
    m_apply->setText(m_applied ? tr("已应用") : tr("应用"));
}

void CloudDownloadBottomBar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}
