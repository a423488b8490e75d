#pragma once

#include <QDialog>

namespace OtaModule {

// The recovery prompt; it cannot be closed while an update runs: every way
// of closing it other than its confirm button goes through reject.
class LegacyRecoveryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LegacyRecoveryDialog(QWidget *parent = nullptr);

    void setUpgrading(bool upgrading) { m_upgrading = upgrading; }
    bool isUpgrading() const { return m_upgrading; }

public slots:
    void reject() override;

private:
    bool m_upgrading = false;
};

} // namespace OtaModule
