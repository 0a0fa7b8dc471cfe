#pragma once

#include "app/app.h"

#include <QString>

#include <memory>

namespace petaro::test {

// A program whose program and data folder is the test's own folder, on the
// test's clock, random source and dialogs, without a tray icon. Returns
// false with the reason when start-up fails.
inline bool startApp(std::unique_ptr<App> &app, const QString &dir, Clock &clock,
    RandomSource &random, Dialogs &dialogs, QString *error)
{
    app = std::make_unique<App>(AppOptions { dir, dir, &clock, &random, &dialogs, false });
    return app->start(error);
}

} // namespace petaro::test
