#pragma once

#include <QWidget>

namespace petaro {

class App;

// formFusen: one note on the desktop, the window of slot `slot`.
class NoteWindow : public QWidget
{
    Q_OBJECT

public:
    NoteWindow(App &app, int slot);

    // The load handler: applies the slot, sets visibility, writes the record.
    void Load();

    // Redraws the note from its slot after its context menu: font with all
    // effects, text colour, note colour, text without trailing spaces.
    void redrawFromSlot();

    int slot() const { return m_slot; }
    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

private:
    App &m_app;
    int m_slot;
    QString m_tag;
};

} // namespace petaro
