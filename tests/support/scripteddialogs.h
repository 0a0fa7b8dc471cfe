#pragma once

#include "platform/ui/dialogs.h"

#include <QColor>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;

namespace petaro {

// Answers from queues, and a record of what was asked.
class ScriptedDialogs final : public Dialogs
{
public:
    QList<bool> yesNoAnswers; // empty queue answers No
    QList<std::optional<FontChoice>> fontAnswers; // empty queue cancels
    QList<std::optional<QColor>> colorAnswers; // empty queue cancels
    QList<bool> printerAnswers; // empty queue cancels
    // Called with the printer when the printer dialog is answered Yes, to
    // set it up (for example to print to a PDF file).
    std::function<void(QPrinter *)> setUpPrinter;

    QStringList asked; // titles and texts of every dialog shown, in order
    QList<FontChoice> fontPresets;

    bool askYesNo(QWidget *parent, const QString &title, const QString &text) override;
    void inform(QWidget *parent, const QString &title, const QString &text, bool warning) override;
    std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &preset) override;
    std::optional<QColor> chooseColor(QWidget *parent) override;
    bool choosePrinter(QWidget *parent, QPrinter *printer) override;
};

} // namespace petaro
