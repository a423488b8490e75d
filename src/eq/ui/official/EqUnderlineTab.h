#pragma once

#include <QPushButton>

namespace AudioUi {

// A tab of the equalizer area: its caption, red with a short red pill
// beneath it when checked.
class EqUnderlineTab : public QPushButton
{
    Q_OBJECT
public:
    explicit EqUnderlineTab(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace AudioUi
