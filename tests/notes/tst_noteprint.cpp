/*
 * Tests the printing of one note. PrintFusen draws onto FakeSurface, a page whose text widths and
 * line heights are plain arithmetic, and every run it draws is recorded with its page, place, face
 * and size. bodyLines regroups those records into body lines, so the layout can be compared
 * exactly. PrintRun starts the whole app in a temporary folder with a scripted printer dialog that
 * points the printer at a PDF, and the tests check both the file and the list of dialogs asked.
 * The last test drives PrinterSurface directly over an existing PDF, to check that only a finished
 * job replaces it.
 */
#include "app/app.h"
#include "appstart.h"
#include "core/coretest.h"
#include "core/fusenstore.h"
#include "notes/noteprint.h"
#include "platform/text/fixedtext.h"
#include "platform/ui/printsurface.h"
#include "support/fixedclock.h"
#include "support/scripteddialogs.h"
#include "support/scriptedrandom.h"

#include <QDir>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace petaro;

namespace {

// The fake's width of a text at a size.
double widthAt(const QString &text, double size)
{
    double w = 0;
    // Widths are in twips. At 10 pt, "a" is 100 and "あ" is 200, so "aあ" measures 300.
    for (QChar c : text)
        w += c.unicode() < 256 ? size * 10 : size * 20;
    return w;
}

// A page with fixed widths: a character of code below 256 is half a point
// size wide, any other a whole one (20 twips a point); a line is one point
// size high. It records what is drawn where.
class FakeSurface final : public PrintSurface
{
public:
    // One record per drawText call, taken with the face and size current at that moment. A header
    // run can therefore be told from a body run by its size.
    struct Drawn
    {
        int page;
        double x, y;
        QString text;
        QString face;
        double size;
    };

    FakeSurface(double width, double height)
        : m_width(width)
        , m_height(height)
    {
        // Starting with a face no note uses lets a test see whether a run was drawn before or
        // after the note's own font was set.
        setFontName(QStringLiteral("初期書体"));
    }

    double ScaleWidth() const override { return m_width; }
    double ScaleHeight() const override { return m_height; }
    // Measures at the current size, so a size change between the header and the body changes every
    // later measurement.
    double TextWidth(const QString &text) const override { return widthAt(text, FontSize()); }
    double lineHeight() const override { return FontSize() * 20; }
    // Counts calls; the tests expect exactly one per job, whether or not anything fitted.
    bool EndDoc() override
    {
        ++ended;
        return true;
    }

    QList<Drawn> drawn;
    // The first page exists before any startPage call, so a run on it is recorded as page 1 and
    // each new page adds one.
    int pages = 1;
    int ended = 0;

protected:
    void drawText(double x, double y, const QString &text) override
    {
        // Captures FontName and FontSize as they stand at drawing time, not as they were when the
        // job began.
        drawn.append({ pages, x, y, text, FontName(), FontSize() });
    }
    void startPage() override { ++pages; }

private:
    double m_width;
    double m_height;
};

// 1440 twips to the inch.
constexpr double PageWidth = 12240; // 8.5 inch
constexpr double PageHeight = 15840; // 11 inch
// Totals 1520 twips, the y at which the first body line of a page is drawn.
constexpr double HeaderHeight = 2 * 400 + 3 * 240; // 20 pt twice, 12 pt three times

// Fixed face, size, creation date and time, so the header stamp and the body font are predictable.
// The text is padded by fixedText to the stored field width.
FusenRecord noteWith(const QString &text, int size = 10)
{
    FusenRecord r;
    r.FusenText = fixedText(text, FusenTextWidth);
    r.FusenFontName = fixedText(QStringLiteral("ＭＳ Ｐゴシック"), FusenFontNameWidth);
    r.FusenFontSize = qint16(size);
    r.FusenDate = oleDate(QDate(2024, 9, 30));
    r.FusenTime = QStringLiteral("09:05:07");
    return r;
}

// The body's lines on the first page, rebuilt from where the runs were
// drawn; a line with no run is empty. Spaces drawn between runs are
// invisible and left out.
QStringList bodyLines(const FakeSurface &s, double size)
{
    QStringList lines;
    for (const FakeSurface::Drawn &d : s.drawn) {
        // Skips other pages, header runs (other sizes) and runs that are only whitespace.
        if (d.page != 1 || d.size != size || d.text.trimmed().isEmpty())
            continue;
        const auto line = qsizetype((d.y - HeaderHeight) / (size * 20) + 0.5);
        // Pads with empty strings, so a line index that no run reached still counts as an empty
        // line.
        while (lines.size() <= line)
            lines.append(QString());
        lines[line] += d.text;
    }
    return lines;
}

// A program in a temporary folder whose printer dialog, when accepted,
// prints to a PDF file there.
struct PrintRun
{
    // Holds the app's files and, for relative names, the PDF. It is removed with the run.
    QTemporaryDir dir;
    // A fixed clock makes the printed date and time in the stamp line predictable.
    FixedClock clock { QDateTime(QDate(2024, 10, 1), QTime(14, 0, 0)) };
    ScriptedRandom random;
    ScriptedDialogs dialogs;
    std::unique_ptr<App> app;

    PrintRun()
    {
        QString error;
        // Start-up failure aborts the whole test binary, since no later step could mean anything.
        if (!test::startApp(app, dir.path(), clock, random, dialogs, &error))
            qFatal("start-up failed: %s", qPrintable(error));
    }

    // Prints `note` as note 3 and gives the PDF file's path.
    QString print(const FusenRecord &note, bool accept, const QString &file)
    {
        // Relative names land in the temporary folder, while absolute ones such as a device path
        // are used as they are.
        const QString pdf = QDir::isAbsolutePath(file) ? file : dir.filePath(file);
        // One scripted answer for the one printer dialog: true accepts it, false cancels it.
        dialogs.printerAnswers = { accept };
        // Runs on the printer the dialog would return, sending the job to a PDF instead of a real
        // device.
        dialogs.setUpPrinter = [pdf](QPrinter *printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
        };
        // The cast makes this FusenRecord's assignment, copying the note's record fields into slot
        // 3 before it is printed.
        static_cast<FusenRecord &>(app->fusen().slot(3)) = note;
        printNote(*app, 3, nullptr);
        return pdf;
    }
};

} // namespace

class TestNotePrint : public QObject
{
    Q_OBJECT

private slots:
    void bodyLayout_data();
    void bodyLayout();
    void japaneseBreaksAtTheMargin();
    void header();
    void pastTheBottomGoesOnOnANewPage();
    void characterWiderThanThePage_data();
    void characterWiderThanThePage();
    void printsToPdf();
    void printerFailures_data();
    void printerFailures();
    void printingOverAPdf_data();
    void printingOverAPdf();
};

// Each word run starts its own line at the margin; a CRLF adds one empty line after the line it
// ends; U+3000 is kept as ordinary text.
void TestNotePrint::bodyLayout_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("line break gives an empty line")
        << QStringLiteral("abc\r\ndef") << QStringList { "abc", "", "def" };
    QTest::newRow("space cuts the runs") << QStringLiteral("ab cd") << QStringList { "ab", "cd" };
    QTest::newRow("tab cuts the runs") << QStringLiteral("ab\tcd") << QStringList { "ab", "cd" };
    QTest::newRow("leading space gives an empty line")
        << QStringLiteral(" ab") << QStringList { "", "ab" };
    QTest::newRow("each further line feed one more empty line")
        << QStringLiteral("a\r\n\r\nb") << QStringList { "a", "", "", "b" };
    QTest::newRow("ideographic space is text")
        << QStringLiteral("あ　い") << QStringList { QStringLiteral("あ　い") };
}

void TestNotePrint::bodyLayout()
{
    QFETCH(QString, body);
    QFETCH(QStringList, lines);
    FakeSurface s(PageWidth, PageHeight);
    FixedClock clock(QDateTime(QDate(2024, 10, 1), QTime(14, 0, 0)));
    // PrintFusen reports success as true.
    QVERIFY(PrintFusen(s, noteWith(body), clock));
    // 10 is the size noteWith gives by default, which is what separates the body from the 20- and
    // 12-point header.
    QCOMPARE(bodyLines(s, 10), lines);
    for (const FakeSurface::Drawn &d : s.drawn) {
        if (d.size == 10 && !d.text.trimmed().isEmpty()) {
            // Every visible run is drawn at the left margin, in the note's face.
            QCOMPARE(d.x, PrintMargin);
            QCOMPARE(d.face, QStringLiteral("ＭＳ Ｐゴシック"));
        }
    }
    // A short body ends the job once and never starts a second page.
    QCOMPARE(s.ended, 1);
    QCOMPARE(s.pages, 1);
}

void TestNotePrint::japaneseBreaksAtTheMargin()
{
    QString body;
    // Every code point here is at or above 256, so each character is 200 twips wide at 10 pt.
    for (int i = 0; i < 120; ++i)
        body += QChar(0x3042 + i % 80);
    FakeSurface s(PageWidth, PageHeight);
    FixedClock clock(QDateTime(QDate(2024, 10, 1), QTime(14, 0, 0)));
    QVERIFY(PrintFusen(s, noteWith(body), clock));

    const QStringList lines = bodyLines(s, 10);
    // Joined back, the lines must give the body exactly: no character is lost or doubled at a
    // break.
    QCOMPARE(lines.join(QString()), body);
    QCOMPARE(lines.size(), 3);
    // With room R twips, a full line holds floor(R / 200) characters. The loop checks both that
    // bound and that no line stops short.
    const double room = PageWidth - 2 * PrintMargin;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QVERIFY(lines[k].size() * 200 <= room);
        // As long as fits: one more character would pass the margin.
        if (k + 1 < lines.size())
            QVERIFY((lines[k].size() + 1) * 200 > room);
    }
}

void TestNotePrint::header()
{
    FakeSurface s(PageWidth, PageHeight);
    FixedClock clock(QDateTime(QDate(2024, 10, 1), QTime(14, 0, 0)));
    QVERIFY(PrintFusen(s, noteWith(QStringLiteral("x")), clock));
    // At least the title, the stamp and one body run.
    QVERIFY(s.drawn.size() >= 3);

    const FakeSurface::Drawn title = s.drawn.at(0);
    QCOMPARE(title.text, QStringLiteral("【　ペタロ　Printing　System　】"));
    QCOMPARE(title.size, 20.0);
    QCOMPARE(title.y, 0.0);
    // The first header is in the face the surface started with.
    QCOMPARE(title.face, QStringLiteral("初期書体"));

    const FakeSurface::Drawn stamp = s.drawn.at(1);
    // Built from the note's creation date (through shortDateText) and creation time, followed by
    // the clock's print date and time.
    const QString expected = QStringLiteral("ペタロ作成日：")
        + shortDateText(oleDate(QDate(2024, 9, 30)))
        + QStringLiteral("　ペタロ作成時間：09:05:07　印刷日：10-01-2024　印刷時間：14:00:00");
    QCOMPARE(stamp.text, expected);
    QCOMPARE(stamp.size, 12.0);
    // One 20-point line (400 twips) below the title, plus one more line of 400, gives 800.
    QCOMPARE(stamp.y, 800.0);

    // Both centred on the printable width.
    QCOMPARE(title.x, (PageWidth - widthAt(title.text, 20)) / 2);
    // Centred means x = (page width - run width) / 2, with the width taken at the run's own size.
    QCOMPARE(stamp.x, (PageWidth - widthAt(expected, 12)) / 2);

    // 800 + 3 * 240 = 1520: the body starts after the stamp line and two more 12-point lines.
    QCOMPARE(s.drawn.at(2).y, HeaderHeight);
}

void TestNotePrint::pastTheBottomGoesOnOnANewPage()
{
    QString body;
    // Each CRLF also yields an empty line, so 40 items need far more than the 4480 twips left
    // below the header on a 6000-high page.
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("L%1\r\n").arg(i);
    FakeSurface s(PageWidth, 6000);
    FixedClock clock(QDateTime(QDate(2024, 10, 1), QTime(14, 0, 0)));
    QVERIFY(PrintFusen(s, noteWith(body, 10), clock));
    QVERIFY(s.pages > 1);

    QStringList runs;
    int titles = 0;
    for (qsizetype k = 0; k < s.drawn.size(); ++k) {
        const FakeSurface::Drawn &d = s.drawn.at(k);
        // Nothing runs past the bottom of the page.
        QVERIFY2(d.y + d.size * 20 <= 6000, qPrintable(d.text));
        // Every page starts with the title, so counting titles also counts pages.
        if (d.text == printTitle()) {
            ++titles;
            QCOMPARE(d.y, 0.0); // at the top of its page
            // The n-th title is on page n: one title per page, in page order.
            QCOMPARE(d.page, titles);
            if (titles > 1) {
                // The title is followed by the stamp and by at least one body run.
                QVERIFY(k + 2 < s.drawn.size()); // no page holds a header alone
                // Repeated headers are in the note's face; the body goes on
                // in the note's size, not the header's.
                QCOMPARE(d.face, QStringLiteral("ＭＳ Ｐゴシック"));
                QCOMPARE(s.drawn.at(k + 1).size, 12.0);
                QCOMPARE(s.drawn.at(k + 2).size, 10.0);
                QCOMPARE(s.drawn.at(k + 2).y, HeaderHeight);
            }
        } else if (d.size == 10 && !d.text.trimmed().isEmpty()) {
            runs << d.text;
        }
    }
    // No page is left without a header.
    QCOMPARE(titles, s.pages);
    QStringList all;
    for (int i = 0; i < 40; ++i)
        all << QStringLiteral("L%1").arg(i);
    // Every item appears once, in order, across all pages.
    QCOMPARE(runs, all);
}

void TestNotePrint::characterWiderThanThePage_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("size");
    // A 1000-point "あ" is 20000 twips wide, wider than the 12240-twip page.
    QTest::newRow("character wider than the page") << PageWidth << 1000;
    QTest::newRow("page narrower than the margins") << 2000.0 << 10;
    // Zero room between the margins.
    QTest::newRow("page exactly the margins") << 2880.0 << 10;
}

void TestNotePrint::characterWiderThanThePage()
{
    QFETCH(double, width);
    QFETCH(int, size);
    FakeSurface s(width, PageHeight);
    FixedClock clock(QDateTime(QDate(2024, 10, 1), QTime(14, 0, 0)));
    // Even with no room, the job still completes and ends once.
    QVERIFY(PrintFusen(s, noteWith(QStringLiteral("あいう ab"), size), clock));
    QCOMPARE(s.ended, 1);
    QStringList runs;
    for (const FakeSurface::Drawn &d : s.drawn) {
        if (d.size == size && !d.text.trimmed().isEmpty())
            runs << d.text;
    }
    // Each character alone on its line, in order.
    QCOMPARE(runs, (QStringList { "あ", "い", "う", "a", "b" }));
}

void TestNotePrint::printsToPdf()
{
    // The external PDF-to-text tool is optional; the test is skipped without it.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed");

    PrintRun run;
    const FusenRecord note
        = noteWith(QStringLiteral("お買い物メモ\r\n牛乳とパン\r\nmilk bread"), 14);
    const QString pdf = run.print(note, true, QStringLiteral("note.pdf"));
    // Only the printer dialog was asked, so no error message followed.
    QCOMPARE(run.dialogs.asked, QStringList { "printer" }); // no error reported

    QProcess p;
    // -layout keeps each line's words on one line, and "-" sends the text to standard output.
    p.start(pdftotext, { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // pdftotext gives ideographic spaces back as runs of plain spaces.
    const auto plain
        = [](QString t) { return t.replace(QChar(0x3000), QLatin1Char(' ')).simplified(); };
    const QString text = plain(QString::fromUtf8(p.readAllStandardOutput()));
    const QStringList expected = {
        printTitle(),
        printStampLine(note, run.clock.now()),
        QStringLiteral("お買い物メモ"),
        QStringLiteral("牛乳とパン"),
        QStringLiteral("milk"),
        QStringLiteral("bread"),
    };
    // Each piece is searched for after the end of the previous match, which enforces the order as
    // well as the presence.
    qsizetype from = 0;
    for (const QString &piece : expected) {
        const qsizetype at = text.indexOf(plain(piece), from);
        QVERIFY2(
            at >= 0, qPrintable(QStringLiteral("%1 not found in order in: %2").arg(piece, text)));
        from = at + plain(piece).size();
    }
}

void TestNotePrint::printerFailures_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    // A cancelled dialog asks nothing more and creates no file.
    QTest::newRow("cancelled dialog prints nothing")
        << false << QStringLiteral("note.pdf") << QString();
    // A path inside a folder that does not exist: the job cannot begin.
    QTest::newRow("printer that cannot be opened is reported")
        << true << QStringLiteral("missing/folder/note.pdf")
        << QStringLiteral("印刷を始められませんでした。");
    // A file whose every write fails, as on a full disk.
    QTest::newRow("file that cannot be written is reported")
        << true << QStringLiteral("/dev/full")
        << QStringLiteral("印刷の途中でエラーが起きました。");
}

void TestNotePrint::printerFailures()
{
    QFETCH(bool, accept);
    QFETCH(QString, output);
    QFETCH(QString, message);

    // Skips on systems without the device, instead of writing a regular file at that path.
    if (output.startsWith(QLatin1String("/dev/")) && !QFile::exists(output))
        QSKIP("this system has no such device");

    PrintRun run;
    const QString pdf = run.print(noteWith(QStringLiteral("abc")), accept, output);
    const QStringList &asked = run.dialogs.asked;

    // A failed or cancelled job leaves no PDF behind. For the device, the path must still be the
    // device and not a file written in its place.
    if (!output.startsWith(QLatin1String("/dev/")))
        QVERIFY(!QFile::exists(pdf));
    else
        QVERIFY2(!QFileInfo(pdf).isFile(), "the device was replaced by a file");
    QCOMPARE(asked.first(), QStringLiteral("printer"));
    if (message.isEmpty()) {
        QCOMPARE(asked.size(), 1);
    } else {
        // The printer dialog, a second entry, then the error message. The message must name the
        // output path in native separators.
        QCOMPARE(asked.size(), 3);
        QVERIFY2(asked.at(2).startsWith(message), qPrintable(asked.at(2)));
        QVERIFY(asked.at(2).contains(QDir::toNativeSeparators(pdf)));
    }
}

void TestNotePrint::printingOverAPdf_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("finished job replaces the file") << QString();
    // The surface is destroyed without EndDoc having been called.
    QTest::newRow("job left unfinished keeps the file") << QStringLiteral("unfinished");
#ifdef Q_OS_UNIX
    // The system's limit on a file's size stands in for a disk that fills up.
    QTest::newRow("write failing part-way keeps the file") << QStringLiteral("full");
#endif
}

void TestNotePrint::printingOverAPdf()
{
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("note.pdf"));
    // 8000 bytes, well above the 500-byte size limit used below, so the old file itself is above
    // the limit.
    const QByteArray old(8000, 'x');
    QVERIFY(test::writeAll(pdf, old));

    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    {
        PrinterSurface surface(printer);
        QVERIFY(surface.begin());
        QCOMPARE(test::readAll(pdf), old); // untouched while the job runs
        surface.printLine(QStringLiteral("あいう"));
        if (failure == QLatin1String("full")) {
#ifdef Q_OS_UNIX
            // Ignoring the signal makes a write past the size limit fail with an error instead of
            // ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            rlimit small = limit;
            // Lowers only the soft limit, to 500 bytes, too small for the new PDF.
            small.rlim_cur = 500;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            const bool ended = surface.EndDoc();
            // The limit and the signal are restored before anything is checked, so a failed check
            // does not leave the process limited.
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_DFL);
            QVERIFY(!ended);
#endif
        } else if (failure.isEmpty()) {
            QVERIFY(surface.EndDoc());
        }
    }
    const QByteArray now = test::readAll(pdf);
    if (failure.isEmpty())
        QVERIFY(now.startsWith("%PDF") && now.size() > 500);
    else
        QCOMPARE(now, old);
    // No temporary or leftover file stays next to the PDF, whatever the outcome.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("note.pdf") });
}

QTEST_MAIN(TestNotePrint)
#include "tst_noteprint.moc"
