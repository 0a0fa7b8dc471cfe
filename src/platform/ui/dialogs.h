#pragma once

#include <QColor>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

class QPrinter;
class QWidget;

namespace petaro {

// A window that runs a loop of its own (a menu, a modal dialog) over a
// parent that may be destroyed meanwhile. It lives on the heap and is
// watched: a parent that goes takes it along, and the caller finds it gone
// instead of a window on the stack being deleted twice. Still there at the
// end of the scope, it is deleted then.
template <class W> class Guarded
{
public:
    template <class... Args>
    explicit Guarded(Args &&...args)
        : m_window(new W(std::forward<Args>(args)...))
    { }
    ~Guarded() { delete m_window.data(); }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    W *operator->() const { return m_window.data(); }
    W &operator*() const { return *m_window; }
    W *get() const { return m_window.data(); }
    // False once the window went with its parent.
    explicit operator bool() const { return !m_window.isNull(); }

private:
    QPointer<W> m_window;
};

// The choice made in the font dialog: face, size, the four effects and the
// text colour, edited together.
struct FontChoice
{
    QString face;
    double size = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    QColor color = Qt::black;
};

// The standard dialogs the program shows. The program uses Qt's dialogs;
// tests queue the answers instead, so no test ever waits on a modal dialog.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Yes/No with the question icon. True for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &title, const QString &text) = 0;
    // A message with an OK button; `warning` picks the warning icon.
    virtual void inform(
        QWidget *parent, const QString &title, const QString &text, bool warning = true)
        = 0;
    // Face, size, effects and text colour in one dialog. The preset's face
    // is the stored name as it is, padding and all; a face the user leaves
    // alone comes back exactly so. Nothing when cancelled.
    virtual std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &preset) = 0;
    // Not preset with any colour of the caller's. Nothing when cancelled.
    virtual std::optional<QColor> chooseColor(QWidget *parent) = 0;
    // Lets the user set up `printer`; false when cancelled.
    virtual bool choosePrinter(QWidget *parent, QPrinter *printer) = 0;
};

class QtDialogs final : public Dialogs
{
public:
    bool askYesNo(QWidget *parent, const QString &title, const QString &text) override;
    void inform(QWidget *parent, const QString &title, const QString &text, bool warning) override;
    std::optional<FontChoice> chooseFont(QWidget *parent, const FontChoice &preset) override;
    std::optional<QColor> chooseColor(QWidget *parent) override;
    bool choosePrinter(QWidget *parent, QPrinter *printer) override;
};

} // namespace petaro
