/*
 * Shows the headset's picture above either a connection hint or the device's name and details.
 * setConnected() drives the screen: it switches the page, makes the picture clickable and starts
 * or ends the wait for a name. Names and battery levels that arrive while disconnected are
 * dropped, so the connection has to be reported first. Hovering animates the picture label between
 * a remembered resting rectangle and a larger one. Picture and colour are linked: a chosen colour
 * loads its picture, and a loaded picture selects its colour.
 */
#include "app/screens/CustomDeviceConnection.h"
#include "platform/SettingsStore.h"

#include "ui/widgets/ColorSelector.h"
#include "ui/widgets/CustomClickableLabel.h"
#include "app/titlebar/CustomTitleBar.h"
#include "app/sidebar/DeviceInfoWidget.h"
#include "ui/widgets/PaintHelpers.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kHoverMs = 150;

// Makes an animation without start or end values; the callers set both before each run. It belongs
// to the owner and is reused for later hovers.
QPropertyAnimation *geometryAnimation(QWidget *target, QObject *owner)
{
    auto *animation = new QPropertyAnimation(target, "geometry", owner);
    animation->setDuration(kHoverMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    return animation;
}

} // namespace

CustomDeviceConnection::CustomDeviceConnection(QWidget *parent)
    : QWidget(parent)
{
    m_colorSelector = new ColorSelector(this);
    m_pictureLabel = new CustomClickableLabel(this, false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    // As nothing is cleared before painting, paintEvent() must fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setUpdatesEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(108, 114, 80, 44);
    layout->setSpacing(0);

    // Nothing shows the swatches in this program; the row is kept hidden.
    auto *colourArea = new QWidget(this);
    colourArea->setObjectName(QStringLiteral("bootDeviceTopColor"));
    auto *colourColumn = new QVBoxLayout(colourArea);
    colourColumn->setContentsMargins(0, 0, 0, 0);
    colourColumn->addWidget(m_colorSelector);
    colourArea->hide();
    layout->addWidget(colourArea, 0, Qt::AlignRight);

    auto *pictureArea = new QWidget(this);
    pictureArea->setObjectName(QStringLiteral("bootDeviceTopArea"));
    auto *pictureColumn = new QVBoxLayout(pictureArea);
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setAlignment(Qt::AlignCenter);
    // From here on the label's geometry, which the hover animations change, is relative to
    // pictureArea.
    m_pictureLabel->setParent(pictureArea);
    // 280x280 at rest; the hover effect may grow it by 12 on each axis.
    m_pictureLabel->setMinimumSize(280, 280);
    m_pictureLabel->setMaximumSize(292, 292);
    m_pictureLabel->resize(280, 280);
    m_pictureLabel->setAlignment(Qt::AlignCenter);
    // Stretching by QLabel is off; setDeviceImage() scales the picture itself and so keeps its
    // aspect ratio.
    m_pictureLabel->setScaledContents(false);
    pictureColumn->addWidget(m_pictureLabel, 0, Qt::AlignHCenter);
    layout->addWidget(pictureArea, 0, Qt::AlignCenter);
    layout->addSpacing(36);

    m_innerStack = new QStackedWidget(this);
    m_innerStack->setAttribute(Qt::WA_NoSystemBackground);
    m_innerStack->setAutoFillBackground(false);
    m_innerStack->setStyleSheet(QStringLiteral("QStackedWidget { background: transparent; }"));
    m_hintLabel = new QLabel(hintText(), m_innerStack);
    m_hintLabel->setObjectName(QStringLiteral("titleLabel"));
    m_hintLabel->setAlignment(Qt::AlignCenter);
    // The order of the pages matters: setConnected() selects the hint as index 0 and the details
    // as index 1. The first page added is current until then.
    m_innerStack->addWidget(m_hintLabel);
    auto *details = new QWidget(m_innerStack);
    details->setObjectName(QStringLiteral("bootDeviceBottomArea"));
    auto *detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(16);
    detailsColumn->setAlignment(Qt::AlignCenter);
    m_nameLabel = new QLabel(details);
    m_nameLabel->setObjectName(QStringLiteral("deviceNameLabel"));
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_deviceInfo = new DeviceInfoWidget(details, 16, 16);
    detailsColumn->addWidget(m_nameLabel, 0, Qt::AlignCenter);
    detailsColumn->addWidget(m_deviceInfo, 0, Qt::AlignCenter);
    m_innerStack->addWidget(details);
    layout->addWidget(m_innerStack, 0, Qt::AlignCenter);
    layout->addStretch();

    connect(m_colorSelector, &ColorSelector::colorChanged, this, [this](const QColor &colour) {
        // A colour without a picture of its own gives an empty path, and the present picture
        // stays.
        const QString picture = themeImageForColor(colour);
        if (!picture.isEmpty())
            setDeviceImage(picture);
    });
    connect(m_pictureLabel, &CustomClickableLabel::clicked, this, [this] {
        if (m_connected)
            emit backgroundClicked();
    });
    // A hover while disconnected takes the restoring branch, so the picture cannot grow without a
    // device.
    connect(m_pictureLabel, &CustomClickableLabel::hovered, this, [this](bool inside) {
        if (m_connected && inside)
            enlargeDeviceImage();
        else
            restoreDeviceImage();
    });

    // The path passed is the member itself, so it equals m_picturePath; the null-pixmap test in
    // setDeviceImage() is what makes this first load happen.
    setDeviceImage(m_picturePath);
    m_nameWaitTimer = new QTimer(this);
    m_nameWaitTimer->setSingleShot(true);
    connect(m_nameWaitTimer, &QTimer::timeout, this, &CustomDeviceConnection::onNameWaitTimeout);

    setStyleSheet(QStringLiteral(
                      "\n        CustomDeviceConnection { background: transparent; border: none; }\n"
                      "        QStackedWidget { background: transparent; border: none; }\n"
                      "        ColorSelector { background: transparent; border: none; }\n"
                      "        QLabel#titleLabel {\n            font-family: 'Microsoft YaHei',sans-serif;\n"
                      "            font-size: %1px;\n            font-style: normal;\n            font-weight: 400;\n"
                      "            color: #E4E4E4;\n            text-align: center;\n"
                      "            background-color: transparent;\n            border: none;\n        }\n\n"
                      "        QLabel#deviceNameLabel {\n"
                      "            font-family: 'Microsoft YaHei UI','Microsoft YaHei','PingFang SC',sans-serif;\n"
                      "            font-size: %2px;\n            font-style: normal;\n            font-weight: 600;\n"
                      "            color: #FFFFFF;\n            line-height: 45px;\n            text-align: center;\n"
                      "            background-color: transparent;\n            border: none;\n        }\n"
                      "        QWidget#bootDeviceTopColor, QWidget#bootDeviceTopArea, QWidget#bootDeviceBottomArea "
                      "{ background-color: transparent; }\n    ")
                      .arg(14)
                      .arg(36));
    setUpdatesEnabled(true);
}

QString CustomDeviceConnection::hintText() const
{
    return tr("若已进入休眠状态请重新启动耳机或检查连接模式是否为2.4G(可尝试重新插拔接收器)\n"
              "注:插入音频线或蓝牙模式都不可使用驱动");
}

// Repeated reports of the same state return at once, so they do not restart the name timer or
// disturb the page.
void CustomDeviceConnection::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    if (connected) {
        // A name kept from an earlier connection is shown at once and needs no wait.
        if (m_headsetName.trimmed().isEmpty()) {
            m_waitingForName = true;
            m_nameWaitTimer->start(kNameWaitMs);
        }
        m_pictureLabel->setClickable(true);
        m_innerStack->setCurrentIndex(1);
        refreshNameLabel();
    } else {
        m_nameWaitTimer->stop();
        m_waitingForName = false;
        m_pictureLabel->setClickable(false);
        // Losing the device under a resting mouse brings no leave event, so the picture is shrunk
        // here.
        restoreDeviceImage();
        m_innerStack->setCurrentIndex(0);
    }
}

// A known name is shown. Without one the label keeps its text during the wait and is emptied once
// the wait is over.
void CustomDeviceConnection::refreshNameLabel()
{
    if (!m_headsetName.isEmpty())
        m_nameLabel->setText(m_headsetName);
    else if (!m_waitingForName)
        m_nameLabel->setText(QString());
}

void CustomDeviceConnection::onNameWaitTimeout()
{
    if (m_connected && m_headsetName.trimmed().isEmpty()) {
        m_waitingForName = false;
        refreshNameLabel();
    }
}

// Any name received while connected ends the wait, even a blank one, which trims to nothing and
// empties the label.
void CustomDeviceConnection::setHeadsetName(const QString &name)
{
    if (!m_connected)
        return;
    m_headsetName = name.trimmed();
    m_waitingForName = false;
    m_nameWaitTimer->stop();
    m_nameLabel->setText(m_headsetName);
}

void CustomDeviceConnection::setBatteryLevel(int level)
{
    if (m_connected)
        m_deviceInfo->setBatteryLevel(level);
}

// Loads, remembers and shows a picture. An empty path or a failed load clears the label and leaves
// the stored setting as it was.
void CustomDeviceConnection::setDeviceImage(const QString &path)
{
    if (!m_pictureLabel)
        return;
    if (path.isEmpty()) {
        m_picturePath.clear();
        m_picture = QPixmap();
        m_pictureLabel->clear();
        return;
    }
    // The unscaled original is kept in m_picture, so a repeated call with the same path rescales
    // from full quality without reading the file again.
    if (path != m_picturePath || m_picture.isNull()) {
        m_picturePath = path;
        m_picture = QPixmap(path);
    }
    if (m_picture.isNull()) {
        // The argument may refer to m_picturePath itself, as in the constructor's call, so it must
        // not be read after this line.
        m_picturePath.clear();
        m_pictureLabel->clear();
        return;
    }
    // Stored after the load has succeeded, so a path that cannot be read is not remembered.
    Platform::SettingsStore::global().setValue(QStringLiteral("DeviceConnection/LastThemeImage"), path);
    const QSize target = m_pictureLabel->size().isEmpty() ? QSize(400, 400) : m_pictureLabel->size();
    m_pictureLabel->setPixmap(m_picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A picture without a theme colour leaves the selector as it is.
    const QColor colour = colorForThemeImage(path);
    if (colour.isValid())
        m_colorSelector->setCurrentColor(colour);
}

void CustomDeviceConnection::enlargeDeviceImage()
{
    if (!m_connected)
        return;
    // Taken once, before the first enlargement. Reading it at each hover could catch a half-grown
    // label and make it larger every time.
    if (m_restingGeometry.isNull())
        m_restingGeometry = m_pictureLabel->geometry();
    // Both animations drive the same property, so the opposite one has to stop or the two would
    // fight over the geometry.
    if (m_restoreAnimation && m_restoreAnimation->state() == QAbstractAnimation::Running)
        m_restoreAnimation->stop();
    // Grows by 6 left and right, 10 up and 2 down. A 280x280 label at (100, 50) goes to 292x292 at
    // (94, 40), exactly the maximum size, with its centre 4 pixels higher.
    const QRect target = m_restingGeometry.adjusted(-6, -10, 6, 2);
    if (m_pictureLabel->geometry() == target)
        return;
    if (!m_enlargeAnimation)
        m_enlargeAnimation = geometryAnimation(m_pictureLabel, this);
    m_enlargeAnimation->stop();
    // Starting from the present geometry lets a hover that interrupts the shrinking continue
    // without a jump.
    m_enlargeAnimation->setStartValue(m_pictureLabel->geometry());
    m_enlargeAnimation->setEndValue(target);
    m_enlargeAnimation->start();
}

void CustomDeviceConnection::restoreDeviceImage()
{
    if (m_enlargeAnimation && m_enlargeAnimation->state() == QAbstractAnimation::Running)
        m_enlargeAnimation->stop();
    // No enlargement has happened yet, so there is nothing to return to; a disconnect before the
    // first hover ends here.
    if (m_restingGeometry.isNull())
        return;
    if (!m_restoreAnimation)
        m_restoreAnimation = geometryAnimation(m_pictureLabel, this);
    m_restoreAnimation->stop();
    m_restoreAnimation->setStartValue(m_pictureLabel->geometry());
    m_restoreAnimation->setEndValue(m_restingGeometry);
    m_restoreAnimation->start();
}

void CustomDeviceConnection::setBackground(bool enabled, const QPixmap &pixmap, const QSize &designSize)
{
    m_background.set(enabled, pixmap, designSize);
    update();
}

void CustomDeviceConnection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The plain fill is needed whenever the shared background does not paint, since nothing else
    // covers the area.
    if (!m_background.paint(&p, rect(), QPoint(0, CustomTitleBar::barHeight())))
        p.fillRect(rect(), QColor(20, 21, 35));
}

void CustomDeviceConnection::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The hint is translated again; the device name is not a translated text, so the refresh
        // merely reapplies the current state.
        m_hintLabel->setText(hintText());
        refreshNameLabel();
    }
    QWidget::changeEvent(event);
}
