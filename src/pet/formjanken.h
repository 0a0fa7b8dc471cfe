#pragma once

#include <QPointer>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QPushButton;
class QWindow;

namespace petaro {

class PetApp;
class Pet;
class SaruPictureBox;

// formJanken "じゃんけんぽい": one game of rock-paper-scissors against the
// monkey. It plays its intro each time it becomes the program's active
// window, waits for a hand, plays, and closes itself (it is destroyed).
class FormJanken : public QWidget
{
    Q_OBJECT

public:
    explicit FormJanken(Pet &pet);
    ~FormJanken() override;

    // Creation: centres itself and beeps, whatever the voice option.
    void Load();

    void JankenIntro();
    // A hand button: 0 rock, 1 scissors, 2 paper. Ignored during the intro.
    void handClicked(int hand);
    void JankenPlay();

    qint16 JankenBusy = 0;
    qint16 JankenHand = 0;

    SaruPictureBox *pictSaru() const { return m_pict; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Escape closes it as its close box does: no game is played.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void focusWindowChanged(QWindow *window);
    void runPendingIntro();
    void setMessage(const QString &message);
    void LoadSaruPict(int n);

    Pet &m_pet;
    PetApp &m_app;
    SaruPictureBox *m_pict = nullptr;
    QLabel *m_message = nullptr;
    // The program's window that had the focus last, to tell a return from
    // another of our windows (intro again) from a return from another
    // program (no intro).
    QPointer<QWindow> m_lastFocus;
    bool m_introPending = false;
    bool m_over = false;
};

} // namespace petaro
