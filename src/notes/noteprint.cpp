#include "notes/noteprint.h"

#include "core/clock.h"
#include "core/fusenstore.h"
#include "notes/noteapp.h"
#include "platform/text/fixedtext.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/printsurface.h"

#include <QDir>
#include <QPrinter>
#include <QWidget>

#include <algorithm>

namespace petaro {
namespace {

constexpr double TitleSize = 20;
constexpr double StampSize = 12;
// The size a note prints in when its record holds no usable size.
constexpr double FallbackSize = 9;

// Whether the character ends a run of text: the space and every character
// below it, the control characters among them. The ideographic space is
// text.
bool cutsRun(QChar c)
{
    return c.unicode() <= 32;
}

// Length in code units of the character at i, so a surrogate pair is
// never split across two lines.
qsizetype charLength(const QString &text, qsizetype i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
        ? 2
        : 1;
}

qsizetype lastCharLength(const QString &text)
{
    const qsizetype n = text.size();
    return n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate() ? 2 : 1;
}

// The page is full once the print position passes the bottom reserve, or
// when the next line would cross the bottom of the printable area (a very
// tall font).
bool pageFull(const PrintSurface &s)
{
    return s.CurrentY() > s.ScaleHeight() - PrintMargin
        || s.CurrentY() + s.lineHeight() > s.ScaleHeight();
}

void printCentred(PrintSurface &s, const QString &text)
{
    s.setCurrentX(std::max(0.0, (s.ScaleWidth() - s.TextWidth(text)) / 2));
    s.printLine(text);
}

QString printerDescription(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("ファイル：%1")
            .arg(QDir::toNativeSeparators(printer.outputFileName()));
    return QStringLiteral("プリンター：%1").arg(printer.printerName());
}

} // namespace

QString printTitle()
{
    return QStringLiteral("【　ペタロ　Printing　System　】");
}

QString printStampLine(const FusenRecord &note, const QDateTime &now)
{
    // A time field never stamped holds NULs; they print as blanks.
    QString created = note.FusenTime;
    created.replace(QChar(u'\0'), QLatin1Char(' '));
    return QStringLiteral("ペタロ作成日：") + shortDateText(note.FusenDate)
        + QStringLiteral("　ペタロ作成時間：") + created + QStringLiteral("　印刷日：")
        + printDateText(now.date()) + QStringLiteral("　印刷時間：") + timeText(now.time());
}

void PrintHeader(PrintSurface &s, const FusenRecord &note, const Clock &clock)
{
    s.setFontSize(TitleSize);
    printCentred(s, printTitle());
    s.printLine();
    s.setFontSize(StampSize);
    printCentred(s, printStampLine(note, clock.now()));
    s.printLine();
    s.printLine();
    s.setCurrentX(PrintMargin);
}

bool PrintFusen(PrintSurface &s, const FusenRecord &note, const Clock &clock)
{
    PrintHeader(s, note, clock);
    const QString body = visiblePart(note.FusenText);
    const double size = note.FusenFontSize > 0 ? note.FusenFontSize : FallbackSize;
    s.setFontName(visiblePart(note.FusenFontName));
    s.setFontSize(size);

    const double right = s.ScaleWidth() - PrintMargin;
    // A page that holds nothing of the body yet is never left: a new page
    // would start with the same header and have no more room.
    bool pageHasBody = false;
    const auto pageCheck = [&] {
        if (pageHasBody && pageFull(s)) {
            s.NewPage();
            PrintHeader(s, note, clock);
            s.setFontSize(size);
            pageHasBody = false;
        } else {
            s.setCurrentX(PrintMargin);
        }
    };
    const auto lineEnd = [&](const QString &text) {
        s.printLine(text);
        pageHasBody = true;
    };

    s.setCurrentX(PrintMargin);
    qsizetype i = 0;
    const qsizetype n = body.size();
    // Line feeds after the last run only move down: they start no page.
    qsizetype lastRun = n - 1;
    while (lastRun >= 0 && cutsRun(body.at(lastRun)))
        --lastRun;
    while (i < n) {
        QString run;
        const auto overflows = [&] { return s.CurrentX() + s.TextWidth(run) > right; };
        while (i < n && !cutsRun(body.at(i)) && !overflows()) {
            const qsizetype len = charLength(body, i);
            run += body.mid(i, len);
            i += len;
        }
        // The character that passes the margin begins the next line, unless
        // it is alone: a character wider than the page prints on a line of
        // its own, so the job always moves on.
        if (overflows() && run.size() > lastCharLength(run)) {
            const qsizetype len = lastCharLength(run);
            run.chop(len);
            i -= len;
        }
        // No room at all between the margins (a very narrow page): one
        // character a line.
        if (run.isEmpty() && i < n && !cutsRun(body.at(i))) {
            const qsizetype len = charLength(body, i);
            run = body.mid(i, len);
            i += len;
        }
        pageCheck();
        lineEnd(run);
        for (; i < n && cutsRun(body.at(i)); ++i) {
            const QChar c = body.at(i);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
                s.printText(QStringLiteral(" "));
            } else if (c == QLatin1Char('\n')) {
                lineEnd({});
                if (i < lastRun)
                    pageCheck();
            }
        }
        s.setCurrentX(PrintMargin);
    }
    return s.EndDoc();
}

void printNote(NoteApp &app, int n, const QPointer<QWidget> &parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("ペタロ"));
    if (!app.dialogs().choosePrinter(parent, &printer))
        return;

    PrinterSurface surface(printer);
    if (!surface.begin()) {
        app.dialogs().inform(parent, QStringLiteral("ペタロ"),
            QStringLiteral("印刷を始められませんでした。\n%1\n\n"
                           "プリンターの電源と接続、または保存先のフォルダーを"
                           "確かめてから、もう一度印刷してください。")
                .arg(printerDescription(printer)));
        return;
    }
    if (!PrintFusen(surface, app.fusen().slot(n), app.clock())) {
        app.dialogs().inform(parent, QStringLiteral("ペタロ"),
            QStringLiteral("印刷の途中でエラーが起きました。\n%1\n\n"
                           "印刷されたものが正しくない可能性があります。")
                .arg(printerDescription(printer)));
    }
}

} // namespace petaro
