#pragma once

#include "eq/ui/share/CloudSharePopupDialog.h"

class QLabel;
class QPushButton;

// The tuning guide: one instruction picture under the title "调音说明" with a
// close cross, built for one opening and destroyed after it. It wears the
// same panel as the share dialog.
class TuningInstructionDialog : public CloudSharePopupDialog
{
    Q_OBJECT
public:
    explicit TuningInstructionDialog(const QString &imagePath);
    ~TuningInstructionDialog() override;

    QLabel *pictureLabel() const { return m_picture; }
    QPushButton *closeButton() const { return m_close; }

    // Opens the dialog over the dimmed window, anchored on `page`; returns
    // when it closes.
    static void run(QWidget *page, const QString &imagePath);
    // The dialog open right now, so that a test can look at it and close it.
    static TuningInstructionDialog *current();

private:
    QLabel *m_picture = nullptr;
    QPushButton *m_close = nullptr;
};
