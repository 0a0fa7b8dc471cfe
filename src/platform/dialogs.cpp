/*
 * Two sets of the same five dialog calls. QtDialogs opens modal Qt dialogs and blocks until the
 * user answers. ScriptedDialogs opens nothing: it logs each request in asked and pops canned
 * answers from front-first queues, so code that asks the user can run with nobody there. An empty
 * queue answers no or cancel.
 */
#include "platform/dialogs.h"

#include "platform/fontcolordialog.h"

#include <QColorDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace petaro {

bool QtDialogs::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    // Yes is the default button; any other result, including closing the box, counts as no.
    return QMessageBox::question(
               parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

void QtDialogs::inform(QWidget *parent, const QString &title, const QString &text, bool warning)
{
    if (warning)
        QMessageBox::warning(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

std::optional<FontChoice> QtDialogs::chooseFont(QWidget *parent, const FontChoice &preset)
{
    FontColorDialog dialog(preset, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<QColor> QtDialogs::chooseColor(QWidget *parent)
{
    // White is the preset colour; a cancelled dialog gives an invalid colour, which is reported as
    // no choice.
    const QColor c = QColorDialog::getColor(Qt::white, parent, QStringLiteral("付箋紙の色"));
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool QtDialogs::choosePrinter(QWidget *parent, QPrinter *printer)
{
    // The whole note is always printed: no selection, no page range. With
    // no printer installed the dialog still offers printing to a PDF file.
    QPrintDialog dialog(printer, parent);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool ScriptedDialogs::askYesNo(QWidget *, const QString &title, const QString &text)
{
    asked << title << text;
    // Answers go in the order they were queued: with [true, false] the first call says yes, the
    // second no, and every later call no.
    return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
}

void ScriptedDialogs::inform(QWidget *, const QString &title, const QString &text, bool)
{
    asked << title << text;
}

std::optional<FontChoice> ScriptedDialogs::chooseFont(QWidget *, const FontChoice &preset)
{
    asked << QStringLiteral("font");
    // The preset is kept, so the caller can check what the dialog was opened with.
    fontPresets << preset;
    return fontAnswers.isEmpty() ? std::nullopt : fontAnswers.takeFirst();
}

std::optional<QColor> ScriptedDialogs::chooseColor(QWidget *)
{
    asked << QStringLiteral("color");
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

bool ScriptedDialogs::choosePrinter(QWidget *, QPrinter *printer)
{
    asked << QStringLiteral("printer");
    const bool yes = printerAnswers.isEmpty() ? false : printerAnswers.takeFirst();
    // The printer is touched only on a yes, and only when setUpPrinter is set.
    if (yes && setUpPrinter)
        setUpPrinter(printer);
    return yes;
}

} // namespace petaro
