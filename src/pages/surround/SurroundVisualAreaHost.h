#pragma once

#include <QWidget>

// Keeps the surround picture centred below a 40-pixel gap in whatever room
// the card leaves it.
class SurroundVisualAreaHost : public QWidget
{
public:
    explicit SurroundVisualAreaHost(QWidget *parent = nullptr);

    void setLayerWidget(QWidget *layer);
    QWidget *layerWidget() const { return m_layer; }
    void placeLayer();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_layer = nullptr;
};
