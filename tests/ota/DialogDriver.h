#pragma once

// Drives the manual update's progress dialog while startUpgrade blocks in
// it: records every status line the dialog shows from the moment it is
// shown (with the bar's value then), so that lines replaced before the
// next tick are kept too, and runs scripted steps once their condition
// holds. A step list that stalls ends the dialog after a deadline instead
// of hanging the test.

#include "ui/updates/UpdateDownloadProgressDialog.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>

struct DialogDriver : QObject
{
    using Dialog = UpdateDownloadProgressDialog;
    struct Step
    {
        std::function<bool(Dialog &)> when;
        std::function<void(Dialog &)> act;
    };

    explicit DialogDriver(OtaModule::ManualFirmwareOtaCoordinator &coordinator, int deadlineMs = 30000)
        : coordinator(coordinator)
        , deadline(deadlineMs)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
        timer.start();
        // The dialog is made and shown inside startUpgrade: its show is the
        // first moment it can be watched.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~DialogDriver() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == coordinator.progressDialog() && watched != watching) {
            watching = coordinator.progressDialog();
            record(watching->statusLabel()->text());
            QObject::connect(watching, &Dialog::statusChanged, this, &DialogDriver::record);
        }
        return false;
    }

    void record(const QString &status)
    {
        if (statuses.isEmpty() || statuses.last() != status)
            statuses << status;
        const int percent = watching ? watching->lastPercent() : 0;
        if (percents.empty() || percents.back() != percent)
            percents.push_back(percent);
    }

    void then(std::function<bool(Dialog &)> when, std::function<void(Dialog &)> act)
    {
        steps.push_back({std::move(when), std::move(act)});
    }
    void also(std::function<void(Dialog &)> sample) { samplers.push_back(std::move(sample)); }

    void tick()
    {
        Dialog *d = coordinator.progressDialog();
        if (!d)
            return;
        for (auto &s : samplers)
            s(*d);
        if (!steps.empty() && steps.front().when(*d)) {
            Step s = std::move(steps.front());
            steps.pop_front();
            s.act(*d);
            return;
        }
        if (deadline.hasExpired() && !timedOut) {
            timedOut = true; // end the dialog so that startUpgrade returns
            d->showFailure(QStringLiteral("driver deadline"));
            d->reject();
        }
    }

    static bool failed(Dialog &d) { return d.state() == Dialog::State::Failure; }
    static bool succeeded(Dialog &d) { return d.state() == Dialog::State::Success; }
    static void clickAction(Dialog &d) { d.actionButton()->click(); }
    static void close(Dialog &d) { d.reject(); }

    OtaModule::ManualFirmwareOtaCoordinator &coordinator;
    QPointer<Dialog> watching;
    QTimer timer;
    QDeadlineTimer deadline;
    std::deque<Step> steps;
    std::vector<std::function<void(Dialog &)>> samplers;
    std::vector<int> percents; // the bar's value at each status line, repeats folded
    QStringList statuses;
    bool timedOut = false;
};
