#pragma once

// KAVRO-simulated as one object: the simulation, the data set its
// stand-in starts with and the firmware receiver, set up from the command
// line. main() runs it; the check that its pages are filled builds it the
// same way.
//
//     TryItProgram::Options options;
//     QString error;
//     if (!TryItProgram::parse(arguments, &options, &error)) ...
//     TryItProgram program(options);
//     out << program.greeting();
//     HeadphonesDevice *window = program.makeWindow(); // plugs once it listens

#include "TryItReceiver.h"
#include "TryItSeed.h"
#include "simwindow/SimulatedKavro.h"

#include <QString>
#include <QStringList>

#include <memory>

class HeadphonesDevice;

class TryItProgram
{
public:
    struct Options
    {
        quint16 model = SimHeadset::SimulatedHeadset::kDefaultModel;
        bool direct = false;   // the headset itself instead of the receiver
        bool unlinked = false; // the receiver's headset switched off
        quint16 port = 0;      // the stand-in's port; 0: any free one
    };

    static inline const QString kHeadsetName = QStringLiteral("KAVRO Pro");
    static inline const QString kHeadsetFirmware = QStringLiteral("1.2.0");
    static inline const QString kReceiverFirmware = QStringLiteral("2.0.1");

    // Reads the program's own options and leaves the others (Qt's, the
    // window's) alone; false with `error` set when one cannot be used.
    static bool parse(const QStringList &arguments, Options *options, QString *error);

    explicit TryItProgram(const Options &options);

    // What the program prints at start: where the stand-in listens, the
    // headset's model and the account to sign in with.
    QString greeting();
    // The real window over the simulation, owned by the caller; the device
    // is plugged once the window listens, as one that is already in.
    HeadphonesDevice *makeWindow();

    const Options &options() const { return m_options; }
    SimulatedKavro &sim() { return m_sim; }
    TryItSeed &seed() { return m_seed; }
    TryItReceiver &receiver() { return *m_receiver; }

private:
    Options m_options;
    SimulatedKavro m_sim;
    TryItSeed m_seed;
    std::unique_ptr<TryItReceiver> m_receiver;
};
