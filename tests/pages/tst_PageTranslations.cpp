/*
 * Switches the language under six live pages and checks that their texts turn from Chinese to
 * English and back again. The pages are built first, then a catalogue is loaded into a translator
 * and installed, so the new texts can come only from the pages reacting to the change. Removing
 * the translator has to bring the Chinese texts back.
 */
#include "pages/audio/AudioConfigurationContent.h"
#include "pages/guide/InstructionGuideContent.h"
#include "pages/lighting/LightingConfigurationContent.h"
#include "pages/microphone/MicrophoneConfigurationContent.h"
#include "pages/more/MoreSettingsActionButton.h"
#include "pages/more/MoreSettingsContent.h"
#include "pages/surround/VirtualSurroundContent.h"
#include "platform/AudioSystem.h"
#include "resources/KavroI18n.h"

#include "ui/widgets/ModeToggleButton.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

// Every page re-reads its texts when the language changes.
class TestPageTranslations : public QObject
{
    Q_OBJECT
private slots:
    void pagesFollowTheLanguage();
};

void TestPageTranslations::pagesFollowTheLanguage()
{
    // Set before the pages are built, so that one asking for an audio system gets a null pointer
    // and the test does not depend on a sound server.
    Platform::setAudioSystemFactory([] { return std::shared_ptr<Platform::AudioSystem>(); });
    VirtualSurroundContent surround;
    AudioConfigurationContent audio;
    MicrophoneConfigurationContent mic;
    MoreSettingsContent more;
    LightingConfigurationContent lighting;
    InstructionGuideContent guide(QUrl("http://127.0.0.1:9/guide.html"), nullptr);
    QCOMPARE(surround.titleLabel()->text(), QStringLiteral("虚拟 7.1 音效"));

    QTranslator english;
    QVERIFY(KavroI18n::loadCatalogue(english, QStringLiteral("en_US")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    // The change reaches the windows on the next turn.
    QTRY_COMPARE(surround.titleLabel()->text(), QStringLiteral("Virtual 7.1"));
    // No polling from here on: the pages have no parent, so Qt treats them as windows and posts
    // the language change to them together.
    QCOMPARE(surround.roomButtons().at(2)->text(), QStringLiteral("Large"));
    QCOMPARE(audio.volumeTitleLabel()->text(), QStringLiteral("Headphone Volume"));
    QCOMPARE(mic.voiceEffectButtons().at(5)->text(), QStringLiteral("Announcer"));
    QCOMPARE(more.headsetCheckButton()->text(), QStringLiteral("Check Updates"));
    QCOMPARE(more.headsetVersionLabel()->text(), QStringLiteral("Current version: v1.0.0.3"));
    QCOMPARE(lighting.modeButtons().at(1)->text(), QStringLiteral("Breathing"));
    QCOMPARE(guide.retryButton()->text(), QStringLiteral("Retry"));

    QCoreApplication::removeTranslator(&english);
    QTRY_COMPARE(more.guideButton()->text(), QStringLiteral("官方 FAQ"));
    QCOMPARE(guide.retryButton()->text(), QStringLiteral("重试"));
    Platform::setAudioSystemFactory({});
}

QTEST_MAIN(TestPageTranslations)
#include "tst_PageTranslations.moc"
