#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

class QLabel;

namespace FloatingPointEditorDetail {
class ParamValueChip;
class EqStatusDotChip;
} // namespace FloatingPointEditorDetail

// The small parameter panel the curve editor shows above one point: gain,
// frequency and Q in three number boxes. Read-only while it only previews a
// hovered point; editable after a click, when every change of a box is sent
// at once. It has no control for the filter type and sends back the type it
// was given, so a point keeps its type.
class FloatingPointEditor : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit FloatingPointEditor(QWidget *parent = nullptr);
    ~FloatingPointEditor() override;

    // Fills the panel without emitting valuesChanged; values outside a box's
    // range are shown at its limit. An invalid colour paints the dot #FFD700.
    void setValues(QPointF frequencyAndGain, double q, const QString &type, const QColor &colour);
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    void retranslateUi();

    QColor dotColour() const;
    QString type() const { return m_type; }

signals:
    // pos is (frequency in Hz, gain in dB).
    void valuesChanged(QPointF pos, double q, QString type);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void emitValues();

    QLabel *m_headerLabel = nullptr;
    QLabel *m_gainCaption = nullptr;
    QLabel *m_frequencyCaption = nullptr;
    QLabel *m_qCaption = nullptr;
    FloatingPointEditorDetail::ParamValueChip *m_gainBox = nullptr;
    FloatingPointEditorDetail::ParamValueChip *m_frequencyBox = nullptr;
    FloatingPointEditorDetail::ParamValueChip *m_qBox = nullptr;
    FloatingPointEditorDetail::EqStatusDotChip *m_dot = nullptr;
    double m_frequency = 250.0;
    double m_gain = -3.0;
    double m_q = 0.7;
    QString m_type = QStringLiteral("Peaking");
    bool m_readOnly = true;
};
