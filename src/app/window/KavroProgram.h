#pragma once

#include <QString>

#include <functional>

class HeadphonesDevice;
class QApplication;

// The program's start-up, shared by KAVRO and the simulated-headset
// program: identity, single instance, language, autorun, the window, the
// event loop.
namespace KavroProgram {

inline const QString kServerKey = QStringLiteral("com.tessal.kavro.single-instance");

// Whether Qt can reach a display: a platform was chosen, or X11 or Wayland
// is there. Without one QApplication would abort.
bool displayAvailable();
QString noDisplayMessage();

// Name, organization, version and icon; these scope every stored setting.
void setIdentity(QApplication &app);

struct Hooks
{
    // Runs after the window took an activation from a later start.
    std::function<void()> afterActivation;
    // Keep the toolkit's messages (the program discards them).
    bool keepMessages = false;
};

// SIGTERM and SIGINT take the window's quit path from now on, for as long
// as the window lives.
void routeTerminationSignals(HeadphonesDevice *window);

// Everything after the application object: returns the exit code.
int run(QApplication &app, const std::function<HeadphonesDevice *()> &makeWindow, const Hooks &hooks = {});

} // namespace KavroProgram
