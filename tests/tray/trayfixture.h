#pragma once

#include "app/app.h"
#include "appstart.h"
#include "support/fixedclock.h"
#include "support/scripteddialogs.h"
#include "support/scriptedrandom.h"
#include "tray/trayhost.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace petaro {

// A fresh program without a tray icon in a temporary folder, its tray host
// loaded; NewFusen is counted instead of opening the modal editor, beeps
// are counted instead of sounded.
struct TrayFixture
{
    QTemporaryDir dir;
    FixedClock clock { QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0)) };
    ScriptedRandom random { { 0.5 } };
    ScriptedDialogs dialogs;
    std::unique_ptr<App> app;
    int newFusenCalls = 0;
    int beeps = 0;

    TrayFixture()
    {
        QString error;
        if (!test::startApp(app, dir.path(), clock, random, dialogs, &error, [this] { ++beeps; }))
            qFatal("start-up failed: %s", qPrintable(error));
        tray().setNewFusenHandler([this] { ++newFusenCalls; });
    }

    TrayHost &tray() { return *app->tray(); }
    SaruState &saru() { return app->saru(); }
};

} // namespace petaro
