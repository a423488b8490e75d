/*
 * Lays out three pictures above a prompt, centred as one group over a painted background. The
 * constructor builds the widgets once, and setBackground() passes new settings to the shared
 * background and requests a repaint. paintEvent() tries that background first and falls back to a
 * plain fill with a built-in image. A language change replaces the prompt, the one translated text
 * here.
 */
#include "app/screens/CustomBootScreen.h"

#include "app/titlebar/CustomTitleBar.h"
#include "ui/widgets/PaintHelpers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

CustomBootScreen::CustomBootScreen(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // Qt no longer clears the area before painting, so paintEvent() has to cover every pixel
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Holds back repaints while the children are built; the matching call at the end must stay, or
    // the screen would not paint.
    setUpdatesEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignCenter);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("bootIntroTopArea"));
    top->setFixedWidth(1200);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setAlignment(Qt::AlignCenter);
    auto *pictures = new QHBoxLayout;
    pictures->setSpacing(60);
    pictures->setAlignment(Qt::AlignCenter);
    // Returns a label even if the image cannot be loaded, so the three label members are never
    // null and the row keeps its order.
    auto picture = [&](const QString &path) {
        auto *label = new QLabel(top);
        label->setAlignment(Qt::AlignCenter);
        const QPixmap pix(path);
        if (!pix.isNull())
            label->setPixmap(pix);
        pictures->addWidget(label, 0, Qt::AlignCenter);
        return label;
    };
    m_computerLabel = picture(m_computerPath);
    m_receiverLabel = picture(m_receiverPath);
    m_headsetLabel = picture(m_headsetPath);
    topColumn->addLayout(pictures);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("bootIntroBottomArea"));
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(13);
    bottomColumn->setAlignment(Qt::AlignCenter);
    m_titleLabel = new QLabel(tr("请连接KAVRO设备"), bottom);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    bottomColumn->addWidget(m_titleLabel, 0, Qt::AlignCenter);

    // This stretch and the equal one at the end share the spare height, which centres the group
    // vertically.
    layout->addStretch();
    layout->addWidget(top, 0, Qt::AlignHCenter);
    layout->addSpacing(72);
    layout->addWidget(bottom);
    layout->addStretch();

    // Style sheets take whole pixels only: a fractional size such as the
    // designed 18.67 px would be dropped for the default font.
    setStyleSheet(QStringLiteral("QWidget#bootIntroTopArea, QWidget#bootIntroBottomArea { background: transparent; }"
                                 "QLabel#titleLabel { font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;"
                                 " font-weight: 400; font-style: normal; font-size: 19px; line-height: 26px;"
                                 " text-align: center; color: rgb(228, 228, 228); background: transparent;"
                                 " border: none; padding: 0px; }"));
    setUpdatesEnabled(true);
}

void CustomBootScreen::setBackground(bool enabled, const QPixmap &pixmap, const QSize &designSize)
{
    m_background.set(enabled, pixmap, designSize);
    update();
}

void CustomBootScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background.paint(&p, rect(), QPoint(0, CustomTitleBar::barHeight())))
        return;
    // Filled before the image is tried, so the widget is still fully covered if the image is
    // missing or has transparent parts.
    p.fillRect(rect(), QColor(20, 21, 35));
    const QPixmap own(QStringLiteral(":/images/background.png"));
    if (own.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image covers the widget and the excess is cut equally on both sides. A 1600x900 image in
    // a 1200x900 widget keeps its size and is drawn at x = (1200 - 1600) / 2 = -200.
    const QPixmap scaled = own.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
}

void CustomBootScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_titleLabel->setText(tr("请连接KAVRO设备"));
    QWidget::changeEvent(event);
}
