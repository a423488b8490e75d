#pragma once

// The data KAVRO-simulated starts its stand-in service with, so that a
// person trying the program without hardware finds every page filled:
// official music and game presets with pictures for each known model,
// a few pages of shared cloud presets from owners with avatars, the usage
// guides, the legal pages, one headset firmware offer and one account.
//
//     TryItSeed seed(sim.service());
//     seed.seedAll();
//     TryItSeed::account();        // who to sign in as
//
// Tests keep data sets of their own; only the check that the try-it
// program's pages are filled uses this one.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Standin {
class StandinService;
}

class TryItSeed
{
public:
    struct Account
    {
        QString userName;
        QString password;
        QString nickName;
    };

    static const QList<quint16> &models();
    static Account account();
    // The headset firmware on offer and the image behind it; the simulated
    // receiver takes exactly this many bytes.
    static QString offeredHeadsetFirmware();
    static QByteArray firmwareImage();
    // Guide page ids of the service, by model; 0 for a model without one.
    static int guideId(quint16 model);

    explicit TryItSeed(Standin::StandinService &service);

    void seedAll();
    QString addAccount(); // the account's uid
    void addOfficialPresets();
    QStringList addCloudOwners();
    void addCloudPresets();
    void addCategories();
    void addGuides();
    void addLegalPages();
    QUrl addFirmwareOffer();

    QString accountUid() const { return m_accountUid; }
    // Cloud presets shared for `model`.
    int cloudPresetCount(quint16 model) const;

private:
    void addOfficialPresets(quint16 model);
    void addCloudPresets(quint16 model, int count);

    Standin::StandinService &m_service;
    QString m_accountUid;
    QStringList m_owners;
};
