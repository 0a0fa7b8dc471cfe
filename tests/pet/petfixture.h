#pragma once

#include "app/app.h"
#include "appstart.h"
#include "core/sarustore.h"
#include "pet/formsaru.h"
#include "pet/pet.h"
#include "pet/sarupicture.h"
#include "support/fixedclock.h"
#include "support/scripteddialogs.h"
#include "support/scriptedrandom.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace petaro {

// The pet as a fresh start writes it.
inline SaruRecord defaultPet()
{
    SaruStore store;
    store.SetSaruDefaults();
    return store.SaruRec;
}

inline SaruRecord petWith(qint16 genki, qint16 onaka, qint16 situke)
{
    SaruRecord r = defaultPet();
    r.Genki = genki;
    r.Onaka = onaka;
    r.Situke = situke;
    return r;
}

// A program in a temporary folder with a pet file the test lays out, no
// tray icon, pauses of 0 ms and beeps counted. Every picture the pet's
// windows load is written down.
struct PetFixture
{
    QTemporaryDir dir;
    FixedClock clock { QDateTime(QDate(2024, 6, 1), QTime(10, 0, 0)) };
    ScriptedRandom random;
    ScriptedDialogs dialogs;
    std::unique_ptr<App> app;
    int beeps = 0;
    QList<int> pictures; // numbers asked for, in order
    QList<bool> fromFile; // whether each one came from its file
    QList<qint16> busyAtLoad; // SaruBusy as each picture went up

    ~PetFixture() { app.reset(); }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    void writePet(const SaruRecord &rec) { writePetBytes(encodeSaruRecord(rec)); }
    void writePetBytes(const QByteArray &bytes)
    {
        QFile f(path(QStringLiteral("Saru.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void start()
    {
        QString error;
        QVERIFY2(
            test::startApp(app, dir.path(), clock, random, dialogs, &error, [this] { ++beeps; }),
            qPrintable(error));
    }

    void startWith(const SaruRecord &rec)
    {
        writePet(rec);
        start();
    }

    Pet &pet() { return app->pet(); }
    SaruState &saru() { return app->saru(); }
    QList<int> stats() const
    {
        return { app->saru().Genki, app->saru().Onaka, app->saru().Situke };
    }

    // The pet window, created on first use, its picture box watched.
    FormSaru &window()
    {
        FormSaru &w = pet().saruWindow();
        watch(w.pictSaru());
        return w;
    }

    void watch(SaruPictureBox *box)
    {
        if (box->property("watched").toBool())
            return;
        box->setProperty("watched", true);
        QObject::connect(box, &SaruPictureBox::loaded, box, [this](int n, bool file) {
            pictures << n;
            fromFile << file;
            busyAtLoad << app->saru().SaruBusy;
        });
    }

    QAction *item(const char *name)
    {
        return pet().saruWindow().findChild<QAction *>(QLatin1String(name));
    }
    QString message() { return pet().saruWindow().findChild<QLabel *>("lablSarumsg")->text(); }

    QByteArray petBytes() const
    {
        QFile f(path(QStringLiteral("Saru.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writePicture(int n, const QColor &colour)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        QVERIFY(image.save(path(QStringLiteral("saru%1.bmp").arg(n)), "BMP"));
        // As between two ticks: the change to the file has been reported.
        QCoreApplication::processEvents();
    }
};

// The colour at the middle of a picture.
inline QColor middleOf(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace petaro
