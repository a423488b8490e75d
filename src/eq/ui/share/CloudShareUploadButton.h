#pragma once

#include <QPushButton>

// The share dialog's upload pill: the brand gradient when enabled, grey
// while an upload runs.
class CloudShareUploadButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CloudShareUploadButton(const QString &text, QWidget *parent = nullptr);
    ~CloudShareUploadButton() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
