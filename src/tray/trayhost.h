#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace petaro {

class TrayApp;
class FormVirson;
class TrayIcon;

// formInitForm: the hidden tray host with the icon, the main menu and the
// minute timer. It is never shown, so it needs no window of its own.
class TrayHost : public QObject
{
    Q_OBJECT

public:
    explicit TrayHost(TrayApp &app);
    ~TrayHost() override;

    // Adds the icon (unless the run has none) and starts the minute timer.
    void Load();
    // Removes the tray icon (the exit command calls it).
    void removeIcon();

    // The enabled state of menuSinki "新規ペタロの作成".
    void setMenuSinkiEnabled(bool enabled);
    bool menuSinkiEnabled() const;

    // Makes the pet come: random loss, beep when chatty, show, count reset.
    // `summoned` when the user called it ("ハロー"), not a visit.
    void SaruAppear(bool summoned = false);

    // The icon's callback with a mouse message number (512 to 518).
    void trayMessage(int message);
    // What a double-click on the icon does: a new note, or the open editor
    // brought back (`petaro --new-note` asks for it too).
    void requestNewNote();
    // The right-click step before the menu pops up: pending events first,
    // then the editor, if open, brought to the front, and the five commands
    // enabled unless the note editor shows.
    void prepareMenuMain();
    // menuMain, made on first use.
    QMenu *menuMain();

    // timeSaru and its tick, one minute of the visit rule.
    QTimer &timeSaru() { return m_timeSaru; }
    void timeSaruTimer();

    // The about box while it is open.
    FormVirson *formVirson() const;
    TrayIcon *trayIcon() const { return m_icon.get(); }
    // A balloon message from the icon; false where none can be shown. A
    // desktop notification offers its click as `clickLabel` (if any).
    bool showMessage(const QString &text, int msecs, const QString &clickLabel = {});
    // What shows the balloon: the icon's, or a stand-in for tests.
    void setMessageShower(std::function<bool(const QString &text, int msecs)> shower);

    // What the double-click and menuSinki run: NewFusen, or a stand-in for
    // tests, which must not wait on the modal editor.
    void setNewFusenHandler(std::function<void()> handler);
    // Whether another program's full-screen window is active; the desktop's
    // answer, or a stand-in for tests.
    void setFullScreenProbe(std::function<bool()> probe);

signals:
    // After each visit of the pet, timed or called.
    void saruAppeared();
    // The user clicked the last balloon message.
    void messageClicked();

private:
    struct MenuRow
    {
        const char16_t *name;
        const char16_t *caption;
        void (TrayHost::*handler)();
    };
    static const MenuRow kMenuMain[];

    void menuSinki_Click();
    void menuOsaru_Click();
    void menuOption_Click();
    void menuVirson_Click();
    void menuEnd_Click();
    QAction *menuItem(const char16_t *name) const;

    TrayApp &m_app;
    QTimer m_timeSaru;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<TrayIcon> m_icon;
    QPointer<FormVirson> m_virson;
    std::function<void()> m_newFusen;
    std::function<bool()> m_fullScreen;
    std::function<bool(const QString &, int)> m_showMessage;
    bool m_sinkiEnabled = true;
    bool m_pumping = false; // running pending events before the menu
    bool m_ownPopup = false; // the menu is up from a right-click message
};

} // namespace petaro
