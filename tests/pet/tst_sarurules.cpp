/*
 * Tests the pet's rules without any window. SaruRules changes the three stats, handles death and
 * restart, and draws random amounts; free functions give the meter text, the mood text and the
 * janken outcome. Each Fixture wires a SaruState, a SaruStore, a ScriptedRandom that returns
 * listed draws in order, and RecordingViews, which logs every view call. Meter lines in that log
 * carry the number of draws taken so far, so comparing logs checks both the order of view updates
 * and whether a draw came before or after each update.
 */
#include "pet/sarurules.h"
#include "support/scriptedrandom.h"

#include <QTest>

using namespace petaro;

namespace {

// Writes down every call the rules make, with the number of draws taken so
// far, so both the order of the calls and the moment of each draw show.
class RecordingViews final : public SaruViews
{
public:
    // Keeps a reference, so the ScriptedRandom must outlive the views; Fixture declares random
    // before views, which keeps that order.
    explicit RecordingViews(const ScriptedRandom &random)
        : m_random(random)
    { }

    // Lines use each enum's integer, for example "menu 0 off" or "meter 1 ☆☆ after 2 draws".
    QStringList calls;

    void setSaruMenuEnabled(SaruMenu item, bool enabled) override
    {
        calls << QStringLiteral("menu %1 %2")
                     .arg(int(item))
                     .arg(enabled ? QLatin1String("on") : QLatin1String("off"));
    }
    void repaintSaruWindow() override { calls << QStringLiteral("repaint"); }
    void setSaruMessage(const QString &caption) override
    {
        calls << QStringLiteral("message ") + caption;
    }
    // Only meter lines carry the draw count; menu, repaint and message lines do not.
    void setSaruMeter(SaruStat stat, const QString &meter) override
    {
        calls << QStringLiteral("meter %1 %2 after %3 draws")
                     .arg(int(stat))
                     .arg(meter)
                     .arg(m_random.drawn());
    }

    // Counts deaths by the "menu 0 off" line that each death logs; restart's "menu 0 on" does not
    // match the substring.
    int deaths() const { return int(calls.filter(QStringLiteral("menu 0 off")).size()); }

private:
    const ScriptedRandom &m_random;
};

// Every stat defaults to 10. Members are built in declaration order, so rules receives state,
// store, random and views already constructed.
struct Fixture
{
    Fixture(qint16 genki = 10, qint16 onaka = 10, qint16 situke = 10)
    {
        state.Genki = genki;
        state.Onaka = onaka;
        state.Situke = situke;
    }
    SaruState state;
    SaruStore store;
    ScriptedRandom random;
    RecordingViews views { random };
    SaruRules rules { state, store, random, views };
};

const QString kThree = QStringLiteral("☆☆☆");

// The log of one death: all three meters written at the same draw count, then menu items 0 to 4
// disabled in that order.
QStringList deathCalls(const QString &g, const QString &o, const QString &s, int draws)
{
    return { QStringLiteral("meter 0 %1 after %2 draws").arg(g).arg(draws),
        QStringLiteral("meter 1 %1 after %2 draws").arg(o).arg(draws),
        QStringLiteral("meter 2 %1 after %2 draws").arg(s).arg(draws), QStringLiteral("menu 0 off"),
        QStringLiteral("menu 1 off"), QStringLiteral("menu 2 off"), QStringLiteral("menu 3 off"),
        QStringLiteral("menu 4 off") };
}

} // namespace

class TestSaruRules : public QObject
{
    Q_OBJECT

private slots:
    void changeSaruStat_data();
    void changeSaruStat();
    void deadPetDiesAgainAtEveryChange();
    void restartPutsBackTheWholeDefaultPet();
    void randomChange_data();
    void randomChange();
    void meterText_data();
    void meterText();
    void moodText_data();
    void moodText();
    void careStatChanges_data();
    void careStatChanges();
    void careDeathKeepsChangingAndDrawsEachAmountLate();
    void jankenResults_data();
    void jankenResults();
    void jankenStatChanges_data();
    void jankenStatChanges();
};

// The pet dies when any stat is 0 or below after the change, not only the changed one. The sum
// saturates to the 16-bit range and has no other upper cap.
void TestSaruRules::changeSaruStat_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("genki");
    QTest::addColumn<int>("onaka");
    QTest::addColumn<int>("situke");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<bool>("dies");

    QTest::newRow("genki 1 minus 1 dies")
        << 0 << 1 << 10 << 10 << -1 << QList { 0, 10, 10 } << true;
    QTest::newRow("genki 1 plus 0 lives")
        << 0 << 1 << 10 << 10 << 0 << QList { 1, 10, 10 } << false;
    QTest::newRow("onaka loaded at 0, delta 0 dies")
        << 1 << 10 << 0 << 10 << 0 << QList { 10, 0, 10 } << true;
    QTest::newRow("situke 1 minus 1 dies at 0")
        << 2 << 10 << 10 << 1 << -1 << QList { 10, 10, 0 } << true;
    QTest::newRow("situke 2 minus 1 lives at 1")
        << 2 << 10 << 10 << 2 << -1 << QList { 10, 10, 1 } << false;
    QTest::newRow("situke raised from -3 to 2 lives")
        << 2 << 10 << 10 << -3 << 5 << QList { 10, 10, 2 } << false;
    QTest::newRow("raising one stat while another is 0 dies")
        << 0 << 10 << 0 << 10 << 3 << QList { 13, 0, 10 } << true;
    QTest::newRow("no upper bound") << 1 << 10 << 500 << 10 << 4 << QList { 10, 504, 10 } << false;
    // 32766 + 4 would be 32770, so it is clamped to 32767 rather than wrapping to a negative
    // value.
    QTest::newRow("saturates at 32767")
        << 0 << 32766 << 10 << 10 << 4 << QList { 32767, 10, 10 } << false;
    QTest::newRow("saturates at -32768")
        << 2 << 10 << 10 << -32767 << -4 << QList { 10, 10, -32768 } << true;
}

// A death logs the meters of the new stats after zero draws; a change without a death logs
// nothing, not even meters.
void TestSaruRules::changeSaruStat()
{
    QFETCH(int, kind);
    QFETCH(int, genki);
    QFETCH(int, onaka);
    QFETCH(int, situke);
    QFETCH(int, delta);
    QFETCH(QList<int>, after);
    QFETCH(bool, dies);

    Fixture f { qint16(genki), qint16(onaka), qint16(situke) };
    f.rules.ChangeSaruStat(SaruStat(kind), delta);

    QCOMPARE((QList<int> { f.state.Genki, f.state.Onaka, f.state.Situke }), after);
    QCOMPARE(f.state.SaruDead, qint16(dies ? -1 : 0));
    if (dies)
        QCOMPARE(f.views.calls,
            deathCalls(SaruMeterText(qint16(after[0])), SaruMeterText(qint16(after[1])),
                SaruMeterText(qint16(after[2])), 0));
    else
        QVERIFY(f.views.calls.isEmpty());
}

// Genki 0+5 leaves every stat positive, so nothing is logged, yet SaruDead stays -1. Onaka 10-10=0
// then logs a full death, and situke +0 with onaka still 0 logs another.
void TestSaruRules::deadPetDiesAgainAtEveryChange()
{
    Fixture f(0, 10, 10);
    f.state.SaruDead = -1;
    // Lifting every stat to 1 or more does not bring it back to life.
    f.rules.ChangeSaruStat(StatGenki, 5);
    QCOMPARE(f.state.SaruDead, qint16(-1));
    QCOMPARE(f.views.deaths(), 0);
    f.rules.ChangeSaruStat(StatOnaka, -10);
    QCOMPARE(f.views.deaths(), 1);
    f.rules.ChangeSaruStat(StatSituke, 0);
    QCOMPARE(f.views.deaths(), 2);
}

// Restart puts the store's defaults over the whole record and clears SaruDead. It then enables the
// five menu items, repaints, and writes the mood and the three meters, all without a draw.
void TestSaruRules::restartPutsBackTheWholeDefaultPet()
{
    Fixture f(-7, 3, 40);
    f.state.SaruDead = -1;
    f.state.SaruOn = 0;
    f.state.SaruVoice = 0;
    f.state.SaruMinutes = 45;
    f.state.SaruWord = QStringLiteral("なにか");
    f.state.SaruPict = 5;
    f.state.SaruBusy = 0;
    f.state.SaruTick = 17;

    f.rules.SaruRestart();

    SaruStore defaults;
    defaults.SetSaruDefaults();
    // The cast compares only the SaruRecord part of the state, the fields the store's defaults
    // cover.
    QCOMPARE(static_cast<const SaruRecord &>(f.state), defaults.SaruRec);
    QCOMPARE(f.state.SaruWord.size(), 30);
    QCOMPARE(f.state.SaruDead, qint16(0));
    // The picture and the minute count are left alone.
    QCOMPARE(f.state.SaruPict, qint16(5));
    QCOMPARE(f.state.SaruTick, qint16(17));
    QCOMPARE(f.views.calls,
        (QStringList { QStringLiteral("menu 0 on"), QStringLiteral("menu 1 on"),
            QStringLiteral("menu 2 on"), QStringLiteral("menu 3 on"), QStringLiteral("menu 4 on"),
            QStringLiteral("repaint"), QStringLiteral("message  \r何かしようよ？"),
            QStringLiteral("meter 0 ☆☆☆ after 0 draws"),
            QStringLiteral("meter 1 ☆☆☆ after 0 draws"),
            QStringLiteral("meter 2 ☆☆☆ after 0 draws") }));
    QCOMPARE(f.random.drawn(), 0);
}

void TestSaruRules::randomChange_data()
{
    QTest::addColumn<int>("genki");
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("meterWrites");
    QTest::addColumn<bool>("dies");

    // 0.3333 × 3 = 0.9999 truncates to 0, while 0.3334 × 3 = 1.0002 gives 1.
    QTest::newRow("first draw 0: nothing at all")
        << 10 << QList { 0.3333 } << QList { 10, 10, 10 } << 1 << 0 << false;
    QTest::newRow("1 takes 2 from genki")
        << 10 << QList { 0.3334, 0.9999 } << QList { 8, 10, 10 } << 2 << 3 << false;
    QTest::newRow("2 takes 1 from onaka")
        << 10 << QList { 0.6667, 0.5 } << QList { 10, 9, 10 } << 2 << 3 << false;
    // Unlike ChangeSaruStat, a random change rewrites all three meters afterwards even when
    // nothing moved. With a death the meters are written twice, six writes in all.
    QTest::newRow("a loss of 0 still rewrites the meters")
        << 10 << QList { 0.5, 0.0 } << QList { 10, 10, 10 } << 2 << 3 << false;
    QTest::newRow("a loss of 0 kills a pet already at 0")
        << 0 << QList { 0.5, 0.0 } << QList { 0, 10, 10 } << 2 << 6 << true;
}

void TestSaruRules::randomChange()
{
    QFETCH(int, genki);
    QFETCH(QList<double>, draws);
    QFETCH(QList<int>, after);
    QFETCH(int, drawn);
    QFETCH(int, meterWrites);
    QFETCH(bool, dies);

    Fixture f { qint16(genki) };
    f.random.setDraws(draws);
    f.rules.SaruRandomChange();

    QCOMPARE((QList<int> { f.state.Genki, f.state.Onaka, f.state.Situke }), after);
    QCOMPARE(f.random.drawn(), drawn);
    QCOMPARE(f.views.calls.filter(QStringLiteral("meter")).size(), meterWrites);
    QCOMPARE(f.state.SaruDead, qint16(dies ? -1 : 0));
}

// For positive n the star count is n / 5 + 1, capped at nine; for example 35 / 5 + 1 = 8, and 45
// gives nine. Zero and negatives give none.
void TestSaruRules::meterText_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("stars");

    const QList<std::pair<int, int>> rows = {
        { 0, 0 },
        { -1, 0 },
        { -5, 0 },
        { -6, 0 },
        { -100, 0 },
        { -32768, 0 },
        { 1, 1 },
        { 4, 1 },
        { 5, 2 },
        { 9, 2 },
        { 10, 3 },
        { 14, 3 },
        { 35, 8 },
        { 39, 8 },
        { 40, 9 },
        { 44, 9 },
        { 45, 9 },
        { 1000, 9 },
        { 32767, 9 },
    };
    // Each row is named by its n, so a failure report shows the stat value that failed.
    for (const auto &[n, stars] : rows)
        QTest::addRow("%d", n) << n << stars;
}

void TestSaruRules::meterText()
{
    QFETCH(int, n);
    QFETCH(int, stars);
    QCOMPARE(SaruMeterText(qint16(n)), QString(stars, QChar(0x2606)));
}

// The comparisons are signed, and ties decide the text: onaka and situke tied lowest give play,
// genki tied with onaka gives the sniff, and genki tied with situke gives only the request for
// something.
void TestSaruRules::moodText_data()
{
    QTest::addColumn<int>("genki");
    QTest::addColumn<int>("onaka");
    QTest::addColumn<int>("situke");
    QTest::addColumn<QString>("message");

    QTest::newRow("10 5 8 hungry") << 10 << 5 << 8 << QStringLiteral("おなかへったよ！！");
    QTest::newRow("10 5 3 play") << 10 << 5 << 3 << QStringLiteral("あそばうよ！！");
    QTest::newRow("10 5 5 play (equal falls through)")
        << 10 << 5 << 5 << QStringLiteral("あそばうよ！！");
    QTest::newRow("3 5 8 sniff") << 3 << 5 << 8 << QStringLiteral("ぐすん。ぐすん。");
    QTest::newRow("5 5 9 sniff") << 5 << 5 << 9 << QStringLiteral("ぐすん。ぐすん。");
    QTest::newRow("5 9 5 something") << 5 << 9 << 5 << QStringLiteral("何かしようよ？");
    QTest::newRow("10 10 10 something") << 10 << 10 << 10 << QStringLiteral("何かしようよ？");
    QTest::newRow("signed: -3 -5 -4 hungry")
        << -3 << -5 << -4 << QStringLiteral("おなかへったよ！！");
}

void TestSaruRules::moodText()
{
    QFETCH(int, genki);
    QFETCH(int, onaka);
    QFETCH(int, situke);
    QFETCH(QString, message);
    // Each mood text starts with a space and a carriage return.
    QCOMPARE(SaruMoodText(qint16(genki), qint16(onaka), qint16(situke)),
        QStringLiteral(" \r") + message);
}

// One draw is taken per stat with a random amount, in the order genki, onaka, situke; sikaru takes
// only two because its situke +3 is fixed. A draw of 0.0 gives the lowest amount and 0.9999 the
// highest.
void TestSaruRules::careStatChanges_data()
{
    QTest::addColumn<int>("care");
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("drawn");

    // From 10, 10, 10; each row takes the lowest and highest amounts.
    QTest::newRow("gohan +2 +4 -1")
        << int(SaruCare::Gohan) << QList { 0.0, 0.9999, 0.5 } << QList { 12, 14, 9 } << 3;
    QTest::newRow("gohan +4 +2 0")
        << int(SaruCare::Gohan) << QList { 0.9999, 0.0, 0.0 } << QList { 14, 12, 10 } << 3;
    QTest::newRow("banana +6 +2 -2")
        << int(SaruCare::Banana) << QList { 0.9999, 0.0, 0.9999 } << QList { 16, 12, 8 } << 3;
    QTest::newRow("banana +2 +6 0")
        << int(SaruCare::Banana) << QList { 0.0, 0.9999, 0.0 } << QList { 12, 16, 10 } << 3;
    QTest::newRow("toire -1 -5 +4")
        << int(SaruCare::Toire) << QList { 0.0, 0.9999, 0.9999 } << QList { 9, 5, 14 } << 3;
    QTest::newRow("toire -3 -1 +2")
        << int(SaruCare::Toire) << QList { 0.9999, 0.0, 0.0 } << QList { 7, 9, 12 } << 3;
    QTest::newRow("sikaru -4 -1 +3, situke drawn not")
        << int(SaruCare::Sikaru) << QList { 0.9999, 0.5 } << QList { 6, 9, 13 } << 2;
    QTest::newRow("sikaru 0 -2 +3")
        << int(SaruCare::Sikaru) << QList { 0.0, 0.9999 } << QList { 10, 8, 13 } << 2;
}

void TestSaruRules::careStatChanges()
{
    QFETCH(int, care);
    QFETCH(QList<double>, draws);
    QFETCH(QList<int>, after);
    QFETCH(int, drawn);

    Fixture f;
    f.random.setDraws(draws);
    f.rules.careStatChanges(SaruCare(care));
    QCOMPARE((QList<int> { f.state.Genki, f.state.Onaka, f.state.Situke }), after);
    QCOMPARE(f.random.drawn(), drawn);
    // Without a death, careStatChanges only moves the numbers and makes no view call.
    QVERIFY(f.views.calls.isEmpty());
}

void TestSaruRules::careDeathKeepsChangingAndDrawsEachAmountLate()
{
    // "トイレ" on a pet with genki 1: the first change kills it, the other
    // two still run and each runs the death again.
    Fixture f(1, 10, 10);
    f.random.setDraws({ 0.0, 0.9999, 0.0 });
    f.rules.careStatChanges(SaruCare::Toire);

    // Toire with 0.0, 0.9999 and 0.0 gives -1, -5 and +2: 1-1=0, 10-5=5, 10+2=12.
    QCOMPARE(
        (QList<int> { f.state.Genki, f.state.Onaka, f.state.Situke }), (QList<int> { 0, 5, 12 }));
    QCOMPARE(f.views.deaths(), 3);
    // The meters of each death show the draws made up to that change only.
    QStringList expected = deathCalls({}, QStringLiteral("☆☆☆"), QStringLiteral("☆☆☆"), 1);
    expected += deathCalls({}, QStringLiteral("☆☆"), QStringLiteral("☆☆☆"), 2);
    expected += deathCalls({}, QStringLiteral("☆☆"), QStringLiteral("☆☆☆"), 3);
    QCOMPARE(f.views.calls, expected);
}

// Hands are 0 rock, 1 scissors and 2 paper, and table[m][u] is the outcome for the monkey; for
// example monkey rock against user scissors is table[0][1], a monkey win.
void TestSaruRules::jankenResults_data()
{
    QTest::addColumn<int>("monkey");
    QTest::addColumn<int>("user");
    QTest::addColumn<int>("result");

    const int draw = int(JankenResult::Draw);
    const int wins = int(JankenResult::MonkeyWins);
    const int loses = int(JankenResult::MonkeyLoses);
    const int table[3][3] = { { draw, wins, loses }, { loses, draw, wins }, { wins, loses, draw } };
    const char *hands[] = { "rock", "scissors", "paper" };
    for (int m = 0; m < 3; ++m)
        for (int u = 0; u < 3; ++u)
            QTest::addRow("monkey %s, user %s", hands[m], hands[u]) << m << u << table[m][u];
}

void TestSaruRules::jankenResults()
{
    QFETCH(int, monkey);
    QFETCH(int, user);
    QFETCH(int, result);
    QCOMPARE(int(jankenResult(monkey, user)), result);
}

// A draw leaves genki alone and takes two draws, while a win or a loss takes three. Each result
// also has its own message and picture number: 1, 15 or 16.
void TestSaruRules::jankenStatChanges_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<double>>("draws");
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("picture");

    QTest::newRow("draw: genki untouched, -4 -2")
        << int(JankenResult::Draw) << QList { 0.9999, 0.0 } << QList { 10, 6, 8 } << 2
        << QStringLiteral("あいこ") << 1;
    QTest::newRow("monkey wins: +4 -2 -4")
        << int(JankenResult::MonkeyWins) << QList { 0.9999, 0.0, 0.9999 } << QList { 14, 8, 6 } << 3
        << QStringLiteral("おさるちゃんの勝ち") << 15;
    QTest::newRow("monkey wins: +0 -3 -3")
        << int(JankenResult::MonkeyWins) << QList { 0.0, 0.5, 0.5 } << QList { 10, 7, 7 } << 3
        << QStringLiteral("おさるちゃんの勝ち") << 15;
    QTest::newRow("monkey loses: -4 -2 -2")
        << int(JankenResult::MonkeyLoses) << QList { 0.9999, 0.0, 0.0 } << QList { 6, 8, 8 } << 3
        << QStringLiteral("おさるちゃんの負け") << 16;
}

void TestSaruRules::jankenStatChanges()
{
    QFETCH(int, result);
    QFETCH(QList<double>, draws);
    QFETCH(QList<int>, after);
    QFETCH(int, drawn);
    QFETCH(QString, message);
    QFETCH(int, picture);

    Fixture f;
    f.random.setDraws(draws);
    f.rules.jankenStatChanges(JankenResult(result));
    QCOMPARE((QList<int> { f.state.Genki, f.state.Onaka, f.state.Situke }), after);
    QCOMPARE(f.random.drawn(), drawn);
    QCOMPARE(jankenMessage(JankenResult(result)), message);
    QCOMPARE(jankenPicture(JankenResult(result)), picture);
}

// No QApplication is created, because these tests touch only rule code and strings, never widgets.
QTEST_APPLESS_MAIN(TestSaruRules)
#include "tst_sarurules.moc"
