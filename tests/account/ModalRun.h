#pragma once

#include <QDialog>
#include <QTimer>
#include <QtTest>

// Runs `steps` inside dialog.exec(): the dialog is modal as in the program,
// and a failed step still ends exec (with `kAbandoned`), so a test never hangs.
namespace ModalRun {

constexpr int kAbandoned = 99;

template <typename Steps>
int exec(QDialog &dialog, Steps steps)
{
    QTimer::singleShot(0, &dialog, [&dialog, steps] {
        struct Closer
        {
            QDialog &d;
            ~Closer()
            {
                if (d.isVisible())
                    d.done(kAbandoned);
            }
        } closer{dialog};
        steps();
    });
    return dialog.exec();
}

} // namespace ModalRun
