/*
 * Ignores reject while m_upgrading is set, so Escape leaves the dialog open.
 */
#include "ota/ui/LegacyRecoveryDialog.h"

namespace OtaModule {

LegacyRecoveryDialog::LegacyRecoveryDialog(QWidget *parent)
    : QDialog(parent)
{
}

void LegacyRecoveryDialog::reject()
{
    if (m_upgrading)
        return;
    QDialog::reject();
}

} // namespace OtaModule
