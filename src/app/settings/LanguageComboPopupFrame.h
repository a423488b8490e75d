#pragma once

#include <QFrame>

// The language list's backdrop: a 2 px brand-gradient ring around a dark list.
class LanguageComboPopupFrame : public QFrame
{
    Q_OBJECT
public:
    explicit LanguageComboPopupFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
