#pragma once

#include "app/app.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace petaro::test {

// What the program keeps for this computer alone goes under $XDG_STATE_HOME:
// in a test, a folder of the test's own, removed when the test ends, never
// the user's. Returns it.
inline QString privateStateHome()
{
    static const QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    return state.path();
}

// A program whose program and data folder is the test's own folder, on the
// test's clock, random source and dialogs, without a tray icon. Returns
// false with the reason when start-up fails. The pet's pauses take no time;
// `beep`, when given, is called instead of the system beep.
inline bool startApp(std::unique_ptr<App> &app, const QString &dir, Clock &clock,
    RandomSource &random, Dialogs &dialogs, QString *error, std::function<void()> beep = {})
{
    privateStateHome();
    app = std::make_unique<App>(
        AppOptions { dir, dir, &clock, &random, &dialogs, false, std::move(beep), 0 });
    return app->start(error);
}

} // namespace petaro::test
