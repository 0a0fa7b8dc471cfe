/*
 * Turns the pet state into meters, mood text and game results, and applies the random stat changes
 * of care, games and idle time. Each change goes through ChangeSaruStat, which saturates the stat
 * and calls SaruDie as soon as any stat falls below 1. The results are written to the SaruViews
 * given at construction, so the rules never touch a widget directly. Random draws come from the
 * shared RandomSource one at a time, in a fixed order per action.
 */
#include "pet/sarurules.h"

#include "core/random.h"
#include "platform/text/convert.h"

namespace petaro {
namespace {

const QString kStars = QStringLiteral("☆☆☆☆☆☆☆☆☆");

// A stat change drawn as sign × Int(r × range) + base; a range of 0 draws
// nothing.
struct Amount
{
    int sign;
    int range;
    int base;
};

struct CareAmounts
{
    Amount genki, onaka, situke;
};

CareAmounts careAmounts(SaruCare care)
{
    switch (care) {
    // Each row is genki, onaka, situke. For example, Gohan's genki {1, 3, 2} adds a draw of up to
    // 2 to a base of 2, so +2 to +4, while Toire's genki {-1, 3, -1} takes the draw off -1, so -1
    // to -3.
    case SaruCare::Gohan: return { { 1, 3, 2 }, { 1, 3, 2 }, { -1, 3, 0 } };
    case SaruCare::Banana: return { { 1, 5, 2 }, { 1, 5, 2 }, { -1, 3, 0 } };
    case SaruCare::Toire: return { { -1, 3, -1 }, { -1, 5, -1 }, { 1, 3, 2 } };
    case SaruCare::Sikaru: return { { -1, 5, 0 }, { -1, 3, 0 }, { 0, 0, 3 } };
    }
    // A value outside the four gives all-zero amounts: no draw and three changes of 0, which still
    // run the death check.
    return {};
}

} // namespace

QString SaruMeterText(qint16 n)
{
    if (n == 0)
        return {};
    // For n = 12, floor(2.4) + 1 = 3 stars; 1 to 4 give one star; 50 gives 11, and left() then
    // returns all nine.
    const int k = floorInt(n / 5.0) + 1;
    // Stats of -6 and below give a negative count: an empty meter.
    return k <= 0 ? QString() : kStars.left(k);
}

QString saruCaption(const QString &message)
{
    return QStringLiteral(" \r") + message;
}

QString SaruMoodText(qint16 genki, qint16 onaka, qint16 situke)
{
    // The lowest stat chooses the message. For genki 5, onaka 3, situke 4, onaka is lowest, so
    // "おなかへったよ！！" is shown. Ties fall to the later branches.
    if (onaka < genki)
        return saruCaption(onaka < situke ? QStringLiteral("おなかへったよ！！")
                                          : QStringLiteral("あそばうよ！！"));
    return saruCaption(
        genki < situke ? QStringLiteral("ぐすん。ぐすん。") : QStringLiteral("何かしようよ？"));
}

JankenResult jankenResult(int monkeyHand, int userHand)
{
    // For monkey 0 and user 1, (0 + 1) % 3 == 1 gives MonkeyWins. For monkey 2 and user 0, (2 + 1)
    // % 3 == 0 also gives MonkeyWins.
    if (monkeyHand == userHand)
        return JankenResult::Draw;
    // Rock beats scissors, scissors beat paper, paper beats rock.
    return (monkeyHand + 1) % 3 == userHand ? JankenResult::MonkeyWins : JankenResult::MonkeyLoses;
}

QString jankenMessage(JankenResult result)
{
    switch (result) {
    case JankenResult::Draw: return QStringLiteral("あいこ");
    case JankenResult::MonkeyWins: return QStringLiteral("おさるちゃんの勝ち");
    case JankenResult::MonkeyLoses: return QStringLiteral("おさるちゃんの負け");
    }
    return {};
}

int jankenPicture(JankenResult result)
{
    switch (result) {
    case JankenResult::Draw: return 1;
    case JankenResult::MonkeyWins: return 15;
    case JankenResult::MonkeyLoses: return 16;
    }
    return 1;
}

SaruRules::SaruRules(SaruState &state, SaruStore &store, RandomSource &random, SaruViews &views)
    : m_state(state)
    , m_store(store)
    , m_random(random)
    , m_views(views)
{ }

int SaruRules::draw(int n)
{
    return floorInt(m_random.next() * n);
}

void SaruRules::ChangeSaruStat(SaruStat kind, int delta)
{
    qint16 &stat = kind == StatGenki ? m_state.Genki
        : kind == StatOnaka          ? m_state.Onaka
                                     : m_state.Situke;
    // Saturates rather than wraps, so a long-neglected pet stays dead and a
    // well-fed one never turns starving.
    stat = saturatingAdd16(stat, delta);
    // This runs after every single change, even of 0, so a pet that is already dead runs SaruDie
    // again each time.
    if (m_state.Genki < 1 || m_state.Onaka < 1 || m_state.Situke < 1)
        SaruDie();
}

void SaruRules::SaruDie()
{
    // The meters are written before the menus are disabled. With no stats window yet, the write
    // creates one, hidden.
    m_state.SaruDead = -1;
    ShowSaruMeters();
    for (SaruMenu item : SaruCareMenus)
        m_views.setSaruMenuEnabled(item, false);
}

void SaruRules::SaruRestart()
{
    // The stored defaults are loaded into the state first. The dead flag is cleared after that, so
    // whatever the record held is overridden.
    m_store.SetSaruDefaults();
    m_store.SaruRecToState(m_state);
    m_state.SaruDead = 0;
    for (SaruMenu item : SaruCareMenus)
        m_views.setSaruMenuEnabled(item, true);
    m_views.repaintSaruWindow();
    ShowSaruMood();
    ShowSaruMeters();
}

void SaruRules::SaruRandomChange()
{
    // A draw of 0 leaves the pet alone. A draw of 1 or 2 picks the stat, and a loss of 0 to 2 is
    // drawn separately.
    const int c = draw(3);
    if (c == 0)
        return;
    const SaruStat kind = c == 1 ? StatGenki : StatOnaka;
    const int loss = -draw(3);
    ChangeSaruStat(kind, loss);
    ShowSaruMeters();
}

void SaruRules::ShowSaruMeters()
{
    m_views.setSaruMeter(StatGenki, SaruMeterText(m_state.Genki));
    m_views.setSaruMeter(StatOnaka, SaruMeterText(m_state.Onaka));
    m_views.setSaruMeter(StatSituke, SaruMeterText(m_state.Situke));
}

void SaruRules::ShowSaruMood()
{
    m_views.setSaruMessage(SaruMoodText(m_state.Genki, m_state.Onaka, m_state.Situke));
}

void SaruRules::careStatChanges(SaruCare care)
{
    const CareAmounts a = careAmounts(care);
    // Each amount is drawn just before its own change.
    const auto apply = [this](SaruStat kind, const Amount &amount) {
        const int drawn = amount.range > 0 ? draw(amount.range) : 0;
        ChangeSaruStat(kind, amount.sign * drawn + amount.base);
    };
    apply(StatGenki, a.genki);
    apply(StatOnaka, a.onaka);
    apply(StatSituke, a.situke);
}

int SaruRules::drawHand()
{
    return draw(3);
}

void SaruRules::jankenStatChanges(JankenResult result)
{
    // Only a decided game draws for genki. onaka and situke always lose 2 to 4, each with its own
    // draw.
    if (result == JankenResult::MonkeyWins)
        ChangeSaruStat(StatGenki, draw(5));
    else if (result == JankenResult::MonkeyLoses)
        ChangeSaruStat(StatGenki, -draw(5));
    ChangeSaruStat(StatOnaka, -draw(3) - 2);
    ChangeSaruStat(StatSituke, -draw(3) - 2);
}

} // namespace petaro
