#pragma once

#include <QPushButton>
#include <QString>

namespace AudioUi {

// One text card of an official preset: a rounded outline of the brand
// gradient, filled with it when checked. A placeholder card only shows a
// title until the service's list arrives; it can never be checked.
class EqPresetCard : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 135;

    EqPresetCard(const QString &id, const QString &title, bool placeholder, QWidget *parent = nullptr);

    QString id() const { return m_id; }
    bool isPlaceholder() const { return m_placeholder; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    bool m_placeholder = false;
};

} // namespace AudioUi
