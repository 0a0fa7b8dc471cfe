// Start-up: the order of Main, first and later starts, damaged and short
// files, the data folder and the single-copy lock.

#include "coretest.h"
#include "platform/text/fixedtext.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace petaro;
using petaro::test::fixedScreen;
using petaro::test::fixture;
using petaro::test::hex;
using petaro::test::readAll;
using petaro::test::RecordingHost;
using petaro::test::writeAll;

namespace {

// This builds the host events expected from a start: 30 note loads, each with index n and
// FusenSkipResize -1, followed by the tray. The in-use flag comes from inUse, and QList::value
// gives 0 past its end. For example, { -1, -1 } marks notes 1 and 2 in use and the other 28 free.
QStringList loadsWithFlags(const QList<int> &inUse)
{
    QStringList events;
    for (int n = 1; n <= 30; ++n)
        events
            << QStringLiteral("note %1 index=%1 inuse=%2 skip=-1").arg(n).arg(inUse.value(n - 1));
    events << QStringLiteral("tray");
    return events;
}

// These are the bytes of a freshly defaulted note on the fixed screen, which is what a missing or
// replaced note record should become.
QByteArray freeNoteRecord()
{
    const Services services = fixedScreen();
    FusenStore store(services);
    store.SetFusenDefaults();
    return encodeFusenRecord(store.FusenRec);
}

QByteArray defaultPetRecord()
{
    SaruStore store;
    store.SetSaruDefaults();
    return encodeSaruRecord(store.SaruRec);
}

} // namespace

// init gives each test a new temporary data folder, core and recording host, so no file or state
// is carried from one test to the next.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStart();
    void laterStartKeepsEveryByte();
    void eachFileIsJudgedByItself_data();
    void eachFileIsJudgedByItself();
    void shortFileIsKeptAndReported_data();
    void shortFileIsKeptAndReported();
    void fileThatCannotBeOpenedTouchesNothing_data();
    void fileThatCannotBeOpenedTouchesNothing();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    bool run(QString *error = nullptr);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Core> m_core;
    std::unique_ptr<RecordingHost> m_host;
    // m_told collects every notice that either store raises during a test.
    QStringList m_told;
};

void TestStartup::initTestCase()
{ }

void TestStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_core = std::make_unique<Core>(fixedScreen());
    m_host = std::make_unique<RecordingHost>(*m_core);
    m_told.clear();
    // Both stores report into the one list, so a test can count all messages together.
    m_core->fusen.onNotice = m_core->saru.onNotice
        = [this](const QString &message) { m_told << message; };
}

// Objects are released in the reverse of their creation order. The host goes first because it was
// built from the core.
void TestStartup::cleanup()
{
    m_host.reset();
    m_core.reset();
    m_dir.reset();
}

// Main runs against the temporary folder as its data folder and returns whether start-up
// succeeded.
bool TestStartup::run(QString *error)
{
    return Main(*m_core, *m_host, m_dir->path(), error);
}

// With no files present, start-up writes 30 free notes and the default pet. It loads every note
// with in-use flag 0 and then the tray, and leaves FusenIndex at 30.
void TestStartup::firstStart()
{
    QVERIFY(run());
    QCOMPARE(m_host->events, loadsWithFlags({}));
    QCOMPARE(m_core->fusen.FusenIndex, 30);

    const QByteArray notes = readAll(path(QStringLiteral("Petaro.ini")));
    QCOMPARE(notes.size(), 17640);
    QCOMPARE(hex(notes), hex(freeNoteRecord().repeated(30)));
    QCOMPARE(hex(readAll(path(QStringLiteral("Saru.ini")))), hex(defaultPetRecord()));

    const SaruState &pet = m_core->saruState;
    QCOMPARE(visiblePart(pet.SaruWord), QStringLiteral("サルはサルらしく"));
    // The pet word is kept at its full 30-character width; it is not trimmed.
    QCOMPARE(pet.SaruWord.size(), 30);
    QCOMPARE(visiblePart(pet.SaruFriend), QStringLiteral("ぞうさん"));
    QCOMPARE(visiblePart(pet.SaruWaza), QStringLiteral("分身の術"));
    QCOMPARE(pet.SaruOn, qint16(-1));
    QCOMPARE(pet.Genki, qint16(10));
    QCOMPARE(pet.Onaka, qint16(10));
    QCOMPARE(pet.Situke, qint16(10));
    QCOMPARE(pet.SaruMinutes, 1);
    QCOMPARE(pet.SaruVoice, qint16(-1));
    QCOMPARE(pet.SaruBusy + pet.SaruDead + pet.SaruPict + pet.SaruTick, 0);
    // New files have nothing worth keeping.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Petaro.ini.bak"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Saru.ini.bak"))));
}

void TestStartup::laterStartKeepsEveryByte()
{
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    const QByteArray pet = fixture(QStringLiteral("Saru-real.ini"));
    QVERIFY(writeAll(path(QStringLiteral("Petaro.ini")), notes));
    QVERIFY(writeAll(path(QStringLiteral("Saru.ini")), pet));

    QVERIFY(run());
    // The fourth record's flag is read from the fixture itself, since whatever it holds must reach
    // the host unchanged.
    const qint16 damaged = decodeFusenRecord(notes.mid(3 * 588, 588))->FusenInUse;
    QCOMPARE(m_host->events, loadsWithFlags({ -1, -1, -1, damaged }));
    QCOMPARE(m_core->fusen.FusenIndex, 30);
    const FusenSlot &first = m_core->fusen.slot(1);
    QCOMPARE(visiblePart(first.FusenText),
        QStringLiteral("買い物メモ\r\n・牛乳 2本\r\n・たまご\r\n・ﾊﾟﾝ"));
    QCOMPARE(first.FusenLeft, -1200);
    QCOMPARE(first.FusenDate, 45292.0);
    const SaruState &state = m_core->saruState;
    QCOMPARE(visiblePart(state.SaruWord), QStringLiteral("サルと言ったらやっぱり孫悟空"));
    QCOMPARE(state.SaruOn, qint16(0));
    QCOMPARE(state.Genki, qint16(-3));
    QCOMPARE(state.Onaka, qint16(32767));
    QCOMPARE(state.SaruMinutes, 15);
    QCOMPARE(state.SaruVoice, qint16(0));

    // Every note was written back during start-up, and not one byte moved:
    // nothing was written, so no backup was needed either.
    QCOMPARE(hex(readAll(path(QStringLiteral("Petaro.ini")))), hex(notes));
    QCOMPARE(hex(readAll(path(QStringLiteral("Saru.ini")))), hex(pet));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Petaro.ini.bak"))));

    // Saving the pet unchanged keeps its bytes too; a change keeps a backup.
    m_core->saru.SaruStateToRec(m_core->saruState);
    QVERIFY(m_core->saru.PutSaruRec(1));
    QCOMPARE(hex(readAll(path(QStringLiteral("Saru.ini")))), hex(pet));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Saru.ini.bak"))));
    m_core->saru.SaruRec.Genki = 5;
    QVERIFY(m_core->saru.PutSaruRec(1));
    QCOMPARE(readAll(path(QStringLiteral("Saru.ini.bak"))), pet);
    // Clean files raise no notice at all.
    QVERIFY(m_told.isEmpty());
}

void TestStartup::eachFileIsJudgedByItself_data()
{
    QTest::addColumn<bool>("petThere");
    QTest::addColumn<QByteArray>("pet");
    QTest::addColumn<bool>("notesThere");
    QTest::addColumn<QByteArray>("notes");
    const QByteArray pet = fixture(QStringLiteral("Saru-real.ini"));
    const QByteArray notes = fixture(QStringLiteral("Petaro-real.ini"));
    // An empty file and a missing one are expected to behave alike, and each row damages only one
    // of the two files.
    QTest::newRow("empty pet file beside valid notes") << true << QByteArray() << true << notes;
    QTest::newRow("missing pet file beside valid notes") << false << QByteArray() << true << notes;
    QTest::newRow("valid pet beside an empty note file") << true << pet << true << QByteArray();
    QTest::newRow("valid pet beside a missing note file") << true << pet << false << QByteArray();
}

void TestStartup::eachFileIsJudgedByItself()
{
    QFETCH(bool, petThere);
    QFETCH(QByteArray, pet);
    QFETCH(bool, notesThere);
    QFETCH(QByteArray, notes);
    if (petThere)
        QVERIFY(writeAll(path(QStringLiteral("Saru.ini")), pet));
    if (notesThere)
        QVERIFY(writeAll(path(QStringLiteral("Petaro.ini")), notes));

    QVERIFY(run());
    QCOMPARE(m_core->fusen.FusenIndex, 30);
    const QByteArray petNow = readAll(path(QStringLiteral("Saru.ini")));
    const QByteArray notesNow = readAll(path(QStringLiteral("Petaro.ini")));
    // An empty pet covers both the empty and the missing row. Either way the pet file must become
    // the defaults while the note file is kept.
    if (pet.isEmpty()) {
        QCOMPARE(hex(petNow), hex(defaultPetRecord()));
        QCOMPARE(m_core->saruState.Genki, qint16(10));
    } else {
        QCOMPARE(hex(petNow), hex(pet));
        QCOMPARE(m_core->saruState.Genki, qint16(-3));
    }
    if (notes.isEmpty()) {
        QCOMPARE(hex(notesNow), hex(freeNoteRecord().repeated(30)));
        QCOMPARE(m_host->events, loadsWithFlags({}));
    } else {
        QCOMPARE(hex(notesNow), hex(notes));
        QCOMPARE(m_core->fusen.slot(1).FusenInUse, qint16(-1));
    }
}

// The note file is cut to 2 x 588 + 294 = 1470 bytes. The pet file is cut to 100 bytes, below the
// 104 a pet record needs.
void TestStartup::shortFileIsKeptAndReported_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QStringList>("loads");
    // Two whole records and half of the third.
    QTest::newRow("note file") << QStringLiteral("Petaro.ini")
                               << fixture(QStringLiteral("Petaro-real.ini")).left(2 * 588 + 294)
                               << QStringLiteral("ふせん 3〜30 は") << loadsWithFlags({ -1, -1 });
    QTest::newRow("pet file") << QStringLiteral("Saru.ini")
                              << fixture(QStringLiteral("Saru-real.ini")).left(100)
                              << QStringLiteral("はじめの値に戻しました") << loadsWithFlags({});
}

void TestStartup::shortFileIsKeptAndReported()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    QFETCH(QStringList, loads);
    QVERIFY(writeAll(path(name), content));

    QVERIFY(run());
    QCOMPARE(m_host->events, loads);
    const QByteArray now = readAll(path(name));
    if (name == QStringLiteral("Petaro.ini")) {
        // The two whole records keep their bytes, and the other 28 become free notes.
        QCOMPARE(hex(now.left(2 * 588)), hex(content.left(2 * 588)));
        QCOMPARE(hex(now.mid(2 * 588)), hex(freeNoteRecord().repeated(28)));
    } else {
        QCOMPARE(hex(now), hex(defaultPetRecord()));
        QCOMPARE(m_core->saruState.Genki, qint16(10));
    }
    // The original is kept where the user is told, and no backup is made
    // from a file that did not read cleanly.
    const QStringList copies
        = QDir(m_dir->path()).entryList({ name + QStringLiteral(".damaged-*") }, QDir::Files);
    QCOMPARE(copies.size(), 1);
    QCOMPARE(readAll(path(copies.first())), content);
    QVERIFY(!QFileInfo::exists(path(name + QStringLiteral(".bak"))));
    QCOMPARE(m_told.size(), 1);
    // The notice must contain both the expected phrase and the name of the kept copy. QVERIFY2
    // prints the notice if it does not.
    QVERIFY2(m_told.first().contains(said) && m_told.first().contains(copies.first()),
        qPrintable(m_told.first()));

    // The next start finds a whole file and keeps no further copy.
    m_core = std::make_unique<Core>(fixedScreen());
    m_host = std::make_unique<RecordingHost>(*m_core);
    QVERIFY(run());
    QCOMPARE(readAll(path(name)), now);
    QCOMPARE(QDir(m_dir->path()).entryList({ name + QStringLiteral(".damaged-*") }).size(), 1);
}

void TestStartup::fileThatCannotBeOpenedTouchesNothing_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("other");
    QTest::newRow("note file") << QStringLiteral("Petaro.ini") << QStringLiteral("Saru.ini");
    QTest::newRow("pet file") << QStringLiteral("Saru.ini") << QStringLiteral("Petaro.ini");
}

void TestStartup::fileThatCannotBeOpenedTouchesNothing()
{
    QFETCH(QString, blocked);
    QFETCH(QString, other);
    // A folder where the file should be fails to open even for root.
    QVERIFY(QDir(m_dir->path()).mkdir(blocked));
    QString error;
    // Main must return false and fill in the error text.
    QVERIFY(!run(&error));
    QVERIFY2(error.contains(blocked) && error.contains(QStringLiteral("開けません"))
            && error.contains(QStringLiteral("同じ名前のフォルダがあります")),
        qPrintable(error));
    // Nothing is loaded, and the other file must not have been created either.
    QVERIFY(m_host->events.isEmpty());
    QVERIFY(!QFileInfo::exists(path(other)));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
