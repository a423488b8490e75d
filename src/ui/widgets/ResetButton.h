#pragma once

#include <QIcon>
#include <QPushButton>

namespace AudioUi {

// The icon-only reset button of the settings pages.
class ResetButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ResetButton(QWidget *parent = nullptr);

    void setIconPath(const QString &path);
    QString iconPath() const { return m_iconPath; }
    QIcon resetIcon() const { return m_icon; }

signals:
    void resetRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconPath;
    QIcon m_icon;
};

} // namespace AudioUi
