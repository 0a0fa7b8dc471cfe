#pragma once

#include "pet/sarurules.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace petaro {

class PetApp;
class FormSaru;
class FormOption;
class FormSaruproperty;

// The pet's windows and their shared behaviour. The rules write through it
// to the pet window and the stats window, creating each, hidden, on its
// first write.
class Pet : public QObject, public SaruViews
{
    Q_OBJECT

public:
    explicit Pet(PetApp &app);
    ~Pet() override;

    // The random loss of an appearance.
    void SaruRandomChange();
    // Shows formSaru modeless, above the user's windows, creating it on
    // first use. A visit leaves the keyboard focus with another program;
    // when `summoned` (the user called the pet) the window takes it.
    void showSaruWindow(bool summoned = false);
    // Shows formOption modeless, or brings the open one forward.
    void showOptions();
    // Shows formSaruproperty modal, creating it if needed; it is destroyed
    // when closed.
    void showStats();

    SaruRules &rules() { return m_rules; }
    PetApp &app() { return m_app; }

    // formSaru, created hidden (its Load run) when it does not exist yet.
    FormSaru &saruWindow();
    // The windows as they are now; null where none exists.
    FormSaru *existingSaruWindow() const { return m_saruWindow.get(); }
    FormSaruproperty *statsWindow() const;
    FormOption *optionsWindow() const;

    // SaruViews
    void setSaruMenuEnabled(SaruMenu item, bool enabled) override;
    void repaintSaruWindow() override;
    void setSaruMessage(const QString &caption) override;
    void setSaruMeter(SaruStat stat, const QString &meter) override;

private:
    FormSaruproperty &statsWindowCreated();

    PetApp &m_app;
    SaruRules m_rules;
    std::unique_ptr<FormSaru> m_saruWindow;
    QPointer<FormSaruproperty> m_stats;
    QPointer<FormOption> m_options;
};

} // namespace petaro
