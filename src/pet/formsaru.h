#pragma once

#include "pet/sarurules.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <map>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QTimer;

namespace petaro {

class PetApp;
class FormJanken;
class Pet;
class SaruPictureBox;

// formSaru "ハロー": the pet's own window with its picture, its message and
// the care menus. Created once, then only hidden; it never takes the
// keyboard focus from another program when it appears.
class FormSaru : public QWidget
{
    Q_OBJECT

public:
    explicit FormSaru(Pet &pet);
    ~FormSaru() override;

    // Creation: centres itself, shows the mood, and the dead picture for a
    // pet that is dead already.
    void Load();
    // Shows the window without activating it.
    // Shows the window; `summoned` when the user called the pet.
    void appear(bool summoned = false);

    void setMenuEnabled(SaruMenu item, bool enabled);
    void setMessage(const QString &caption);

    // The Timer of TimeSaru, every two seconds. It sleeps while the window is
    // hidden; the ticks missed meanwhile are made up when it shows again.
    void timeSaruTick();
    // "閉じる": saves the pet and hides.
    void cmndOkClick();
    // The four care actions.
    void care(SaruCare action);
    // "じゃんけん": opens the game, or brings the open one forward.
    void menuJankenClick();

    SaruPictureBox *pictSaru() const { return m_pict; }
    FormJanken *jankenWindow() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape is "閉じる" while no care action runs.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenus(QMenuBar *bar);
    void LoadSaruPict(int n);
    // A tick's change of the picture number and message, without the picture.
    bool advanceTick();

    Pet &m_pet;
    PetApp &m_app;
    SaruPictureBox *m_pict = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_ok = nullptr;
    QTimer *m_timer = nullptr;
    QDateTime m_lastTick; // the creation, or the last tick before a showing
    qint64 m_ticksShown = 0; // ticks since the last showing
    std::map<SaruMenu, QAction *> m_careItems;
    QPointer<FormJanken> m_janken;
};

} // namespace petaro
