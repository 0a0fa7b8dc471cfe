#include "pet/pet.h"

#include "core/random.h"
#include "core/sarustore.h"
#include "pet/formoption.h"
#include "pet/formsaru.h"
#include "pet/formsaruproperty.h"
#include "pet/petapp.h"

namespace petaro {

Pet::Pet(PetApp &app)
    : m_app(app)
    , m_rules(app.saru(), app.saruStore(), app.random(), *this)
{ }

Pet::~Pet()
{
    delete m_options;
    delete m_stats;
    m_saruWindow.reset();
}

void Pet::SaruRandomChange()
{
    m_rules.SaruRandomChange();
}

FormSaru &Pet::saruWindow()
{
    if (!m_saruWindow) {
        // Held before its Load runs, since Load writes the mood back here.
        m_saruWindow = std::make_unique<FormSaru>(*this);
        m_saruWindow->Load();
    }
    return *m_saruWindow;
}

FormSaruproperty *Pet::statsWindow() const
{
    return m_stats;
}

FormOption *Pet::optionsWindow() const
{
    return m_options;
}

void Pet::showSaruWindow(bool summoned)
{
    saruWindow().appear(summoned);
}

void Pet::showOptions()
{
    if (!m_options) {
        m_options = new FormOption(m_app);
        m_options->Load();
    }
    m_options->show();
    m_options->raise();
    m_options->activateWindow();
}

FormSaruproperty &Pet::statsWindowCreated()
{
    if (!m_stats) {
        m_stats = new FormSaruproperty();
        // Its Load writes the meters, now into itself.
        m_stats->Load(m_rules);
    }
    return *m_stats;
}

void Pet::showStats()
{
    QPointer<FormSaruproperty> stats = &statsWindowCreated();
    stats->exec();
    // "閉じる" has closed it: it goes, and the next write or "プロパティ"
    // makes a fresh one.
    delete stats;
}

void Pet::setSaruMenuEnabled(SaruMenu item, bool enabled)
{
    saruWindow().setMenuEnabled(item, enabled);
}

void Pet::repaintSaruWindow()
{
    saruWindow().repaint();
}

void Pet::setSaruMessage(const QString &caption)
{
    saruWindow().setMessage(caption);
}

void Pet::setSaruMeter(SaruStat stat, const QString &meter)
{
    statsWindowCreated().setMeter(stat, meter);
}

} // namespace petaro
