#pragma once

#include "app/app.h"
#include "appstart.h"
#include "core/fusenstore.h"
#include "notes/notewindow.h"
#include "platform/text/fixedtext.h"
#include "support/fixedclock.h"
#include "support/scripteddialogs.h"
#include "support/scriptedrandom.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <functional>
#include <memory>

namespace petaro {

// Dialogs answered from queues; `during` runs while a message is up, as the
// window system would move the focus meanwhile.
class NoteTestDialogs final : public Dialogs
{
public:
    ScriptedDialogs scripted;
    std::function<void()> during;

    bool askYesNo(QWidget *p, const QString &t, const QString &x) override
    {
        if (during)
            during();
        return scripted.askYesNo(p, t, x);
    }
    void inform(QWidget *p, const QString &t, const QString &x, bool w) override
    {
        if (during)
            during();
        scripted.inform(p, t, x, w);
    }
    std::optional<FontChoice> chooseFont(QWidget *p, const FontChoice &preset) override
    {
        return scripted.chooseFont(p, preset);
    }
    std::optional<QColor> chooseColor(QWidget *p) override { return scripted.chooseColor(p); }
    bool choosePrinter(QWidget *p, QPrinter *printer) override
    {
        return scripted.choosePrinter(p, printer);
    }
};

// A free note as a fresh note file holds it, at a fixed place.
inline FusenRecord freeNote()
{
    FusenRecord r;
    r.FusenText = fixedText(QString(), FusenTextWidth);
    r.FusenFontName = fixedText(QStringLiteral("ＭＳ Ｐゴシック"), FusenFontNameWidth);
    r.FusenFontSize = 9;
    r.FusenForeColor = ButtonTextColor;
    r.FusenBackColor = LightYellow;
    r.FusenWidth = 4000;
    r.FusenHeight = 1200;
    r.FusenLeft = 3000;
    r.FusenTop = 2400;
    r.FusenTime = QStringLiteral("00:00:00");
    return r;
}

inline FusenRecord noteInUse(const QString &text, int left = 1500, int top = 1200)
{
    FusenRecord r = freeNote();
    r.FusenText = fixedText(text, FusenTextWidth);
    r.FusenInUse = -1;
    r.FusenLeft = left;
    r.FusenTop = top;
    r.FusenDate = oleDate(QDate(2023, 4, 5));
    r.FusenTime = QStringLiteral("21:10:00");
    return r;
}

// A program in a temporary folder, started on a note file the test lays
// out first.
struct NoteFixture
{
    QTemporaryDir dir;
    FixedClock clock { QDateTime(QDate(2024, 10, 1), QTime(9, 5, 7)) };
    ScriptedRandom random;
    NoteTestDialogs dialogs;
    std::array<FusenRecord, FusenStore::FusenMax + 1> records;
    int recordsInFile = FusenStore::FusenMax; // fewer: the file ends early
    std::unique_ptr<App> app;

    NoteFixture() { records.fill(freeNote()); }

    QString notePath() const { return QDir(dir.path()).filePath(QStringLiteral("Petaro.ini")); }
    // A file that stays on this computer: the draft, a backup, the lock.
    QString localPath(const QString &name) const
    {
        test::privateStateHome();
        return QDir(localFolder(dir.path())).filePath(name);
    }

    void writeFile(const std::function<QByteArray(int, QByteArray)> &edit = {})
    {
        QFile f(notePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int n = 1; n <= recordsInFile; ++n) {
            QByteArray bytes = encodeFusenRecord(records.at(size_t(n)));
            if (edit)
                bytes = edit(n, bytes);
            f.write(bytes);
        }
    }

    void start()
    {
        QString error;
        QVERIFY2(
            test::startApp(app, dir.path(), clock, random, dialogs, &error), qPrintable(error));
    }

    // Lays out the file and starts on it.
    void startWith(const std::function<QByteArray(int, QByteArray)> &edit = {})
    {
        writeFile(edit);
        start();
    }

    // Starts with note n in use showing `text`, the other slots free.
    NoteWindow *startWithNote(int n, const QString &text)
    {
        records.at(size_t(n)) = noteInUse(text);
        startWith();
        return app ? window(n) : nullptr;
    }

    // Makes note n the active window, as a click on it would.
    void activate(int n)
    {
        NoteWindow *w = window(n);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    FusenStore &store() { return app->fusen(); }
    FusenSlot &slot(int n) { return store().slot(n); }
    NoteWindow *window(int n) { return app->FusenForms(n); }

    QByteArray recordBytes(int n) const
    {
        QFile f(notePath());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(qint64(n - 1) * FusenRecordLength))
            return {};
        return f.read(FusenRecordLength);
    }
    FusenRecord record(int n) const
    {
        return decodeFusenRecord(recordBytes(n)).value_or(FusenRecord {});
    }
};

} // namespace petaro
