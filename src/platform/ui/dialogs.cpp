#include "platform/ui/dialogs.h"

#include "platform/ui/fontcolordialog.h"

#include <QColorDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace petaro {

// Qt's own static dialog functions keep the dialog on the stack; ours are
// Guarded, since their parent may be a note.
bool QtDialogs::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    Guarded<QMessageBox> box(
        QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::Yes);
    const int answer = box->exec();
    return box && answer == QMessageBox::Yes;
}

void QtDialogs::inform(QWidget *parent, const QString &title, const QString &text, bool warning)
{
    Guarded<QMessageBox> box(warning ? QMessageBox::Warning : QMessageBox::Information, title, text,
        QMessageBox::Ok, parent);
    box->exec();
}

std::optional<FontChoice> QtDialogs::chooseFont(QWidget *parent, const FontChoice &preset)
{
    Guarded<FontColorDialog> dialog(preset, parent);
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return std::nullopt;
    return dialog->choice();
}

std::optional<QColor> QtDialogs::chooseColor(QWidget *parent)
{
    Guarded<QColorDialog> dialog(Qt::white, parent);
    dialog->setWindowTitle(QStringLiteral("付箋紙の色"));
    if (dialog->exec() != QDialog::Accepted || !dialog)
        return std::nullopt;
    const QColor c = dialog->selectedColor();
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool QtDialogs::choosePrinter(QWidget *parent, QPrinter *printer)
{
    // The whole note is always printed: no selection, no page range. With
    // no printer installed the dialog still offers printing to a PDF file.
    Guarded<QPrintDialog> dialog(printer, parent);
    dialog->setWindowTitle(QStringLiteral("印刷"));
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog->exec() == QDialog::Accepted && dialog;
}

} // namespace petaro
