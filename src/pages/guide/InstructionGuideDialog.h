#pragma once

#include "pages/guide/GuideLimits.h"
#include "pages/guide/InstructionGuideContent.h"
#include "pages/guide/InstructionGuidePanel.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

// The frameless, non-modal window of the usage guide. It keeps the window
// behind it dimmed while it is shown and not minimised, and stops every
// download when it ends.
class InstructionGuideDialog : public QDialog
{
public:
    InstructionGuideDialog(const QUrl &url, QWidget *owner, InstructionGuideTimings timings = {});

    InstructionGuideContent *content() const { return m_content; }
    InstructionGuidePanel *panel() const { return m_panel; }
    bool isMaximizedByToggle() const { return m_maximized; }
    QRect normalGeometry() const { return m_normalGeometry; }

    // Sizes, centres and shows the window over the dimmed page.
    void open();
    void toggleMaximized();
    void holdDim();
    void releaseDim();
    bool holdsDim() const { return m_dimHeld; }
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();
    void applyCornerMask();

    QPointer<QWidget> m_owner;
    QPointer<InstructionGuidePanel> m_panel;
    QPointer<InstructionGuideContent> m_content;
    QRect m_normalGeometry;
    bool m_maximized = false;
    // The dim is counted per user; this window holds at most one use.
    bool m_dimHeld = false;
};
