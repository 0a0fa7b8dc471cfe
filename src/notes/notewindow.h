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

    QString tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

private:
    App &m_app;
    int m_slot;
    QString m_tag;
};

} // namespace petaro
