#pragma once

#include <QWidget>

class QLineEdit;

namespace ProfileEditDialogStyle {

// A password line edit with its visibility toggle kept at the right edge.
class PasswordFieldWrap : public QWidget
{
    Q_OBJECT
public:
    explicit PasswordFieldWrap(QWidget *parent = nullptr);

    void setParts(QLineEdit *edit, QWidget *toggle);
    QLineEdit *lineEdit = nullptr;
    QWidget *toggleButton = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace ProfileEditDialogStyle

