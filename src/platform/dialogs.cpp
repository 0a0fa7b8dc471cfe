#include "platform/dialogs.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace petaro {

bool QtDialogs::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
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
    // QFontDialog has no colour field; the colour is asked right after, so
    // the command still edits face, size, effects and colour together.
    QFont initial(preset.face);
    initial.setPointSizeF(preset.size > 0 ? preset.size : 9);
    initial.setBold(preset.bold);
    initial.setItalic(preset.italic);
    initial.setUnderline(preset.underline);
    initial.setStrikeOut(preset.strikeout);
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent,
                                            QStringLiteral("文字のフォント"));
    if (!ok)
        return std::nullopt;
    const QColor color = QColorDialog::getColor(preset.color, parent,
                                                QStringLiteral("文字の色"));
    if (!color.isValid())
        return std::nullopt;
    FontChoice c;
    c.face = font.family();
    c.size = font.pointSizeF();
    c.bold = font.bold();
    c.italic = font.italic();
    c.underline = font.underline();
    c.strikeout = font.strikeOut();
    c.color = color;
    return c;
}

std::optional<QColor> QtDialogs::chooseColor(QWidget *parent)
{
    const QColor c = QColorDialog::getColor(Qt::white, parent, QStringLiteral("付箋紙の色"));
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool QtDialogs::choosePrinter(QWidget *parent, QPrinter *printer)
{
    QPrintDialog dialog(printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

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
    if (yes && setUpPrinter)
        setUpPrinter(printer);
    return yes;
}

} // namespace petaro
