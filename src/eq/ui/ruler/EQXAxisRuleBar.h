#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class EQXAxisProfileComboBox;

// One stretch of the frequency axis; a filler band has no name.
struct RuleBand
{
    double low = 0.0;
    double high = 0.0;
    QString name;
};

struct RuleProfile
{
    QString name;
    QList<RuleBand> bands;
};

// A 24-pixel ruler under the equalizer's frequency axis naming what its
// stretches mean for the listener: sub-bass to highs, or for one of eight
// games where ambience, footsteps and cues lie. A drop-down at its right end
// (over 20 kHz to 25 kHz) picks the profile.
class EQXAxisRuleBar : public QWidget
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit EQXAxisRuleBar(QWidget *parent = nullptr);
    ~EQXAxisRuleBar() override;

    EQXAxisProfileComboBox *profileCombo() const { return m_combo; }
    const QList<RuleProfile> &profiles() const { return m_profiles; }
    const QList<RuleBand> &currentBands() const { return m_currentBands; }

    static QList<RuleBand> normalizeBands(QList<RuleBand> bands);
    // A range text such as "20 - 60": blanks ignored, two finite numbers,
    // the first below the second.
    static bool parseRange(const QString &text, double *low, double *high);
    int frequencyToX(double hz) const;

signals:
    void profileChanged(int index, QString name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void loadBuiltInProfiles();
    void applyProfileIndex(int index);
    void layoutProfileCombo();

    EQXAxisProfileComboBox *m_combo = nullptr;
    QList<RuleProfile> m_profiles;
    QList<RuleBand> m_currentBands;
    bool m_ready = true;
};
