/*
 * Implements Dialogs for tests: each call appends its title and text, or a tag such as "font", to
 * asked, then takes the next answer from its queue. An empty queue answers No or cancels.
 */
#include "support/scripteddialogs.h"

namespace petaro {

bool ScriptedDialogs::askYesNo(QWidget *, const QString &title, const QString &text)
{
    asked << title << text;
    return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
}

void ScriptedDialogs::inform(QWidget *, const QString &title, const QString &text, bool)
{
    asked << title << text;
}

std::optional<FontChoice> ScriptedDialogs::chooseFont(QWidget *, const FontChoice &preset)
{
    asked << QStringLiteral("font");
    // Keeps the preset so a test can check what the font dialog was opened with.
    fontPresets << preset;
    return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.takeFirst();
}

std::optional<QColor> ScriptedDialogs::chooseColor(QWidget *)
{
    asked << QStringLiteral("color");
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

// Only a Yes hands the printer to setUpPrinter, so a No leaves the printer as the caller gave it.
bool ScriptedDialogs::choosePrinter(QWidget *, QPrinter *printer)
{
    asked << QStringLiteral("printer");
    const bool yes = printerAnswers.isEmpty() ? false : printerAnswers.takeFirst();
    if (yes && setUpPrinter)
        setUpPrinter(printer);
    return yes;
}

} // namespace petaro
