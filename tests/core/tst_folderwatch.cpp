// The watch on the records' folder: what other programs do there is told,
// once per burst; the program's own writes into its open records are not.

#include "coretest.h"
#include "platform/files/folderwatch.h"
#include "platform/files/privatefile.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace petaro;
using petaro::test::writeAll;

namespace {

// The ways toldOncePerBurst changes the folder; each row of its data table names one, and the
// switch there carries it out against that row's file name.
enum class Step {
    ReplaceByRename, // a tool writes a copy and renames it over the record
    CopyOver, // cp: the record truncated, written and closed
    WriteNew,
    RenameAway,
    Delete,
    OwnWrite, // the program's pwrite into the record it holds open
    // Several changes in quick succession, which the watch must fold into a single signal.
    Burst,
};

// How folderGoneAndMadeAgain takes the watched folder away: removed with everything in it, or
// renamed beside itself with ".old" added.
enum class FolderStep { Delete, MoveAway };

// Renames with the C library, which replaces an existing target in one step, the way sync tools
// put a new file in place; true on success.
bool moveOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

class TestFolderWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void toldOncePerBurst_data();
    void toldOncePerBurst();
    void folderGoneAndMadeAgain_data();
    void folderGoneAndMadeAgain();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("records")); }
    QString path(const QString &name) const { return QDir(folder()).filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PrivateFile> m_record; // Petaro.ini, open since before the watch
    std::unique_ptr<FolderWatch> m_watch;
};

// Order matters: the record is opened before the watch starts, so its later writes come from a
// handle the program already held. The filter accepts only names ending in ".ini", in any case.
void TestFolderWatch::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeAll(path(QStringLiteral("Petaro.ini")), "[old]"));
    FileFault fault = FileFault::None;
    m_record = openPrivateFile(path(QStringLiteral("Petaro.ini")), OpenHow::OpenOrCreate, &fault);
    QVERIFY(m_record);
    m_watch = std::make_unique<FolderWatch>();
    m_watch->setNameFilter(
        [](QStringView name) { return name.endsWith(u".ini", Qt::CaseInsensitive); });
    QVERIFY(m_watch->watch(folder()));
    QVERIFY(m_watch->isWatching());
}

// The watch is stopped first, then the record handle closed, and only then is the temporary folder
// and its files deleted.
void TestFolderWatch::cleanup()
{
    m_watch.reset();
    m_record.reset();
    m_dir.reset();
}

void TestFolderWatch::toldOncePerBurst_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("told");

    // `told` is how many signals the row expects: one per burst for a change another program makes
    // to an accepted name, none for a refused name or the program's own write.
    QTest::newRow("renamed over") << Step::ReplaceByRename << "Petaro.ini" << 1;
    QTest::newRow("copied over") << Step::CopyOver << "Petaro.ini" << 1;
    QTest::newRow("sync conflict copy")
        << Step::WriteNew << "Petaro.sync-conflict-20261214-101010-ABCDEFG.ini" << 1;
    QTest::newRow("conflicted copy")
        << Step::WriteNew << "Petaro (conflicted copy 2026-12-14).ini" << 1;
    QTest::newRow("renamed away") << Step::RenameAway << "Petaro.ini" << 1;
    QTest::newRow("deleted") << Step::Delete << "Petaro.ini" << 1;
    QTest::newRow("burst") << Step::Burst << "Saru.ini" << 1;
    // "notes.txt" fails the ".ini" filter, so writing it must not signal.
    QTest::newRow("name refused") << Step::WriteNew << "notes.txt" << 0;
    QTest::newRow("own write in place") << Step::OwnWrite << "Petaro.ini" << 0;
}

void TestFolderWatch::toldOncePerBurst()
{
    QFETCH(Step, step);
    QFETCH(QString, name);
    QFETCH(int, told);
#ifndef Q_OS_LINUX
    // Rows that expect silence rely on the system naming the changed file; elsewhere every change
    // signals, so only those rows are skipped.
    if (told == 0)
        QSKIP("Here the system tells no names: every change counts");
#endif
    const QString target = path(name);
    // Names the filter refuses, as tools use on their way.
    const QString temp = target + QStringLiteral(".tmp");
    const QString aside = target + QStringLiteral(".old");
    // The spy is made after init, so the setup's own writes are not counted.
    QSignalSpy spy(m_watch.get(), &FolderWatch::changed);

    switch (step) {
    case Step::ReplaceByRename:
        QVERIFY(writeAll(temp, "[new]"));
        // The only accepted name touched is the target the rename lands on; the ".tmp" name is
        // filtered out.
        QVERIFY(moveOver(temp, target));
        break;
    case Step::CopyOver:
    case Step::WriteNew: QVERIFY(writeAll(target, "[new]")); break;
    case Step::RenameAway: QVERIFY(moveOver(target, aside)); break;
    case Step::Delete: QVERIFY(QFile::remove(target)); break;
    // Writes 3 bytes at offset 1 through the handle held since before the watch, turning "[old]"
    // into "[new]" on disk.
    case Step::OwnWrite: QCOMPARE(m_record->writeAt(1, "new", 3), 3); break;
    case Step::Burst: {
        // The loop runs between the steps, so the watch reads them one by one.
        const QString conflict = path(QStringLiteral("Saru.sync-conflict-1.ini"));
        QVERIFY(writeAll(target, "[new]"));
        QCoreApplication::processEvents();
        QVERIFY(writeAll(conflict, "[copy]"));
        QCoreApplication::processEvents();
        // The rename over Petaro.ini and the removal of Saru.ini still fall in the same burst, so
        // the row expects one signal in all.
        QVERIFY(moveOver(conflict, path(QStringLiteral("Petaro.ini"))));
        QCoreApplication::processEvents();
        QVERIFY(QFile::remove(target));
        break;
    }
    }

    // The first wait catches the one signal; the second, 400 ms with nothing arriving, shows no
    // late signal followed, and the count then checks the total.
    if (told > 0)
        QVERIFY(spy.wait(3000));
    // Nothing (more) after the burst has settled.
    QVERIFY(!spy.wait(400));
    QCOMPARE(spy.count(), told);
    // None of these changes stops the watch.
    QVERIFY(m_watch->isWatching());
}

void TestFolderWatch::folderGoneAndMadeAgain_data()
{
    QTest::addColumn<FolderStep>("step");

    QTest::newRow("deleted") << FolderStep::Delete;
    QTest::newRow("moved away") << FolderStep::MoveAway;
}

void TestFolderWatch::folderGoneAndMadeAgain()
{
    QFETCH(FolderStep, step);
    QSignalSpy spy(m_watch.get(), &FolderWatch::changed);
    // The held record is closed first so nothing in the folder is still open when it is removed or
    // moved.
    m_record.reset();

    if (step == FolderStep::Delete)
        QVERIFY(QDir(folder()).removeRecursively());
    else
        QVERIFY(moveOver(folder(), folder() + QStringLiteral(".old")));
    QVERIFY(spy.wait(3000));
    // The folder's own going may be read a moment after its files'.
    QTRY_VERIFY(!m_watch->isWatching());
    // While the folder is missing, watching it again fails and leaves the watch off.
    QVERIFY(!m_watch->watch(folder()));
    QVERIFY(!m_watch->isWatching());

    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(m_watch->watch(folder()));
    QVERIFY(m_watch->isWatching());
    QVERIFY(writeAll(path(QStringLiteral("Petaro.ini")), "[new]"));
    QVERIFY(spy.wait(3000));
    // Two signals in all: one for the folder going away and one for the new Petaro.ini in the
    // remade folder.
    QCOMPARE(spy.count(), 2);
}

QTEST_GUILESS_MAIN(TestFolderWatch)
#include "tst_folderwatch.moc"
