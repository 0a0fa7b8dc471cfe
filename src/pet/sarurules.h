#pragma once

#include "core/sarustore.h"

#include <QString>

namespace petaro {

class RandomSource;

// Stat kinds, as ChangeSaruStat takes them.
enum SaruStat : qint16 { StatGenki = 0, StatOnaka = 1, StatSituke = 2 };

// The pet window's items that a death disables and a restart enables, in
// that order.
enum class SaruMenu { Asobu, Toire, Tabemono, Sikaru, Property };
inline constexpr SaruMenu SaruCareMenus[] = { SaruMenu::Asobu, SaruMenu::Toire, SaruMenu::Tabemono,
    SaruMenu::Sikaru, SaruMenu::Property };

// The four care actions of the pet window.
enum class SaruCare { Gohan, Banana, Toire, Sikaru };

// One game's outcome, from the monkey's side.
enum class JankenResult { Draw, MonkeyWins, MonkeyLoses };

// Where the rules show what they compute. The pet window and the stats
// window stand behind it in the program, a recorder in tests. A write to a
// window that does not exist yet creates it, hidden.
class SaruViews
{
public:
    virtual ~SaruViews() = default;
    // The pet window.
    virtual void setSaruMenuEnabled(SaruMenu item, bool enabled) = 0;
    virtual void repaintSaruWindow() = 0;
    virtual void setSaruMessage(const QString &caption) = 0;
    // The stats window's three boxes.
    virtual void setSaruMeter(SaruStat stat, const QString &meter) = 0;
};

// The meter of one stat: 0 to 9 stars.
QString SaruMeterText(qint16 n);
// The pet window's mood message, " " + CR + the message.
QString SaruMoodText(qint16 genki, qint16 onaka, qint16 situke);
// A message as the pet's labels show it: a space, a carriage return, the text.
QString saruCaption(const QString &message);

// The game's result for the monkey's hand and the user's hand (0 rock,
// 1 scissors, 2 paper), with its message and picture.
JankenResult jankenResult(int monkeyHand, int userHand);
QString jankenMessage(JankenResult result);
int jankenPicture(JankenResult result);

// The pet's rules over the pet state.
class SaruRules
{
public:
    SaruRules(SaruState &state, SaruStore &store, RandomSource &random, SaruViews &views);

    void ChangeSaruStat(SaruStat kind, int delta);
    void SaruDie();
    void SaruRestart();
    void SaruRandomChange();
    void ShowSaruMeters();
    void ShowSaruMood();

    // The three stat changes that end a care action.
    void careStatChanges(SaruCare care);
    // The monkey's hand for a game, 0 to 2.
    int drawHand();
    // The stat changes of a game's result.
    void jankenStatChanges(JankenResult result);

private:
    // Int(r × n) for a fresh draw r.
    int draw(int n);

    SaruState &m_state;
    SaruStore &m_store;
    RandomSource &m_random;
    SaruViews &m_views;
};

} // namespace petaro
