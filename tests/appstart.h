#pragma once

#include "app/app.h"

#include <QString>

#include <memory>

namespace petaro::test {

// A program whose program and data folder is the test's own folder, on the
// test's clock, random source and dialogs, without a tray icon. Returns
// false with the reason when start-up fails. The pet's pauses take no time;
// `beep`, when given, is called instead of the system beep.
inline bool startApp(std::unique_ptr<App> &app, const QString &dir, Clock &clock,
    RandomSource &random, Dialogs &dialogs, QString *error, std::function<void()> beep = {})
{
    app = std::make_unique<App>(
        AppOptions { dir, dir, &clock, &random, &dialogs, false, std::move(beep), 0 });
    return app->start(error);
}

} // namespace petaro::test
