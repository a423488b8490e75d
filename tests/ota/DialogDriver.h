#pragma once

// Drives the manual update's progress dialog while startUpgrade blocks in
// it: samples what the dialog shows and runs scripted steps once their
// condition holds. A step list that stalls ends the dialog after a deadline
// instead of hanging the test.

#include "app/updates/UpdateDownloadProgressDialog.h"
#include "ota/ui/ManualFirmwareOtaCoordinator.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>

struct DialogDriver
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
        if (percents.empty() || percents.back() != d->lastPercent())
            percents.push_back(d->lastPercent());
        const QString status = d->statusLabel()->text();
        if (statuses.isEmpty() || statuses.last() != status)
            statuses << status;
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
    QTimer timer;
    QDeadlineTimer deadline;
    std::deque<Step> steps;
    std::vector<std::function<void(Dialog &)>> samplers;
    std::vector<int> percents;
    QStringList statuses;
    bool timedOut = false;
};
