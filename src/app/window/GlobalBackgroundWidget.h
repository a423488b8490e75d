#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/scaling/UiScaleHost.h"

// Paints behind the scaled canvas: the window colour, the title bar's
// bottom line across the full width, and the sidebar's colour below the
// canvas when the window is taller than the canvas.
class GlobalBackgroundWidget : public QWidget
{
    Q_OBJECT
public:
    explicit GlobalBackgroundWidget(QWidget *parent = nullptr);
    void setScaleHost(UiScaleHost *host);
    UiScaleHost *scaleHost() const { return m_scaleHost; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<UiScaleHost> m_scaleHost;
};
