/*
 * Watches show events and queues a single resize for each popup, tool or tool-tip window that is
 * not a dialog. A property on the window marks it as done, so showing it again does not compound
 * the factor.
 */
#include "ui/scaling/PopupScaleFilter.h"

#include "ui/scaling/UiScale.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace {

const char *const kPopupDone = "_uiScalePopupDone";

void scalePopupWindow(QWidget *window, double factor)
{
    const QSize size = window->size();
    if (size.isValid() && size.width() > 0 && size.height() > 0)
        window->resize(qMax(1, qRound(size.width() * factor)), qMax(1, qRound(size.height() * factor)));
    if (auto *view = window->findChild<QAbstractItemView *>()) {
        // The list's minimum width is only ever raised, so a wider one set elsewhere stays.
        const int wanted = qRound(view->sizeHint().width() * factor);
        if (wanted > view->minimumWidth())
            view->setMinimumWidth(wanted);
    }
}

} // namespace

PopupScaleFilter::PopupScaleFilter(QObject *parent)
    : QObject(parent)
{
}

bool PopupScaleFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || qobject_cast<QDialog *>(window))
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Popup && type != Qt::Tool && type != Qt::ToolTip)
        return false;
    if (window->property(kPopupDone).toBool())
        return false;
    const double factor = currentUiScaleFactor();
    // The window is not marked here, so a later show at another factor still scales it.
    if (std::abs(factor - 1.0) < 0.001)
        return false;
    window->setProperty(kPopupDone, true);
    // Runs once control is back in the event loop, after this show event. With the window as
    // context, the call is dropped if the window dies first.
    QTimer::singleShot(0, window, [window, factor] { scalePopupWindow(window, factor); });
    return false;
}
