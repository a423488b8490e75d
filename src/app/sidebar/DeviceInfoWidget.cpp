/*
 * Lays out a dot, a connection text and a battery in one centred row. The spacings and the dot
 * grow with the text size given to the constructor but have lower bounds, so small text still gets
 * a readable row. Afterwards only the battery level and, on a language change, the text are
 * updated.
 */
#include "app/sidebar/DeviceInfoWidget.h"

#include "ui/widgets/BatteryIndicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

DeviceInfoWidget::DeviceInfoWidget(QWidget *parent, int textPixelSize, int batterySize)
    : QWidget(parent)
    , m_textPixelSize(textPixelSize)
{
    const int t = textPixelSize;
    m_battery = new BatteryIndicator(this, batterySize);
    // With t = 11 the lower bounds mostly decide: height max(20, 17) = 20, row spacing max(10, 9)
    // = 10 and dot max(6, 4) = 6.
    setFixedHeight(qMax(20, t + 6));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(qMax(10, qRound(0.8 * t)));
    row->setAlignment(Qt::AlignCenter);

    auto *status = new QWidget(this);
    status->setStyleSheet(QStringLiteral("background-color: transparent;"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(qMax(4, qRound(0.35 * t)));

    const int d = qMax(6, qRound(0.38 * t));
    m_statusDot = new QWidget(status);
    m_statusDot->setFixedSize(d, d);
    m_statusDot->setAttribute(Qt::WA_StyledBackground);
    // Half the side as radius makes the square a circle: 6 / 2 = 3.
    m_statusDot->setStyleSheet(
        QStringLiteral("background-color: #16CB2B; border-radius: %1px; border: 1px solid rgba(0, 214, 139, 0.3);")
            .arg(d / 2));
    m_statusLabel = new QLabel(tr("2.4G 已连接"), status);
    m_statusLabel->setStyleSheet(QStringLiteral("\n            font-family: 'Microsoft YaHei','PingFang SC','Segoe UI',sans-serif;\n"
                                                "            font-size: %1px;\n            font-style: normal;\n"
                                                "            font-weight: 400;\n            color: #FFFFFF;\n"
                                                "            line-height: %2px;\n            text-align: center;\n    ")
                                     .arg(t)
                                     .arg(qMax(20, t + 6)));
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusLabel);

    row->addWidget(status);
    row->addWidget(m_battery);
}

void DeviceInfoWidget::setBatteryLevel(int level)
{
    // Out-of-range levels are pulled in before the low test: 130 becomes 100, -5 becomes 0 and
    // counts as low. The limit is inclusive, so 20 is low and 21 is not.
    const int clamped = qBound(0, level, 100);
    m_battery->setState(clamped, clamped <= 20);
}

void DeviceInfoWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        m_statusLabel->setText(tr("2.4G 已连接"));
    QWidget::changeEvent(event);
}
