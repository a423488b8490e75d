/*
 * Stacks a picture, a name and a status line in a bottom-aligned column. The constructor builds
 * the labels first and then fills them through the same methods that later updates use. The path
 * and name are kept as given, apart from trimming the name, while the labels show what could be
 * loaded or a fallback.
 */
#include "app/sidebar/DeviceInfoItem.h"

#include "app/sidebar/DeviceInfoWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

DeviceInfoItem::DeviceInfoItem(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 35);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);

    // Only reserves its space above the picture.
    m_placeholder = new QPushButton(tr("使用说明"), this);
    m_placeholder->setFixedSize(40, 16);
    m_placeholder->setEnabled(false);
    m_placeholder->setCursor(Qt::ArrowCursor);
    m_placeholder->setFocusPolicy(Qt::NoFocus);
    // Presses pass through to what lies behind, so the unseen button takes no part in input.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setStyleSheet(QStringLiteral("QPushButton, QPushButton:hover, QPushButton:pressed, "
                                                "QPushButton:disabled {background: transparent;border: none;"
                                                "color: transparent;padding: 0px;}"));

    m_imageLabel = new QLabel(this);
    m_imageLabel->setFixedSize(100, 100);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setFixedSize(200, 28);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_nameLabel->setStyleSheet(QStringLiteral("font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;"
                                              "font-style: normal;font-weight: 400;font-size: 12px;"
                                              "line-height: 28px;text-align: center;color: #FFFFFF;"));
    m_deviceInfo = new DeviceInfoWidget(this, 11, 8);
    auto *infoRow = new QHBoxLayout;
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(0);
    // The 15 px lead gives way to a longer status text (English) rather
    // than the text being cut.
    infoRow->addSpacerItem(new QSpacerItem(15, 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
    infoRow->addWidget(m_deviceInfo, 0, Qt::AlignHCenter);

    layout->addWidget(m_placeholder, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(m_imageLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(m_nameLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addLayout(infoRow);

    // Runs only now because it writes to m_imageLabel; the path is the member's own default.
    setDeviceImage(m_imagePath);
    refreshName();
}

void DeviceInfoItem::setDeviceName(const QString &name)
{
    // A name of only spaces becomes empty here and so brings up the fallback.
    m_deviceName = name.trimmed();
    refreshName();
}

void DeviceInfoItem::refreshName()
{
    // The fallback goes to the label alone; deviceName() still returns an empty string.
    m_nameLabel->setText(m_deviceName.isEmpty() ? QStringLiteral("TESSAL PRO -1") : m_deviceName);
}

void DeviceInfoItem::setDeviceImage(const QString &path)
{
    // Stored before loading, so imagePath() reports the path even when no picture comes of it.
    m_imagePath = path;
    const QPixmap pix = path.isEmpty() ? QPixmap() : QPixmap(path);
    if (pix.isNull()) {
        m_imageLabel->clear();
        return;
    }
    // The aspect ratio is kept within the 100 by 100 label: a 400 by 200 picture becomes 100 by 50
    // and is centred.
    m_imageLabel->setPixmap(pix.scaled(m_imageLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void DeviceInfoItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_placeholder->setText(tr("使用说明"));
        refreshName();
    }
    QWidget::changeEvent(event);
}
