/*
 * Lets a screen reader say a text by showing it a notification that is never drawn. Each owner
 * gets one hidden Announcement as a direct child, and later calls reuse it with new text. The
 * first call made while accessibility is active installs a factory, once for the process. From
 * then on Qt asks the factory for the accessible interface of an Announcement, and gets one whose
 * name is the current text. The ObjectShow event then tells the screen reader about it.
 */
#include "platform/ui/announce.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QString>

namespace petaro {
namespace {

// What is announced: an object of the owner's that only a screen reader
// sees, a notification named by the text.
class Announcement final : public QObject
{
    Q_OBJECT

public:
    explicit Announcement(QObject *owner)
        : QObject(owner)
    {
        setObjectName(QStringLiteral("announcement"));
    }
    QString text;
};

class AnnouncementAccessible final : public QAccessibleObject
{
public:
    explicit AnnouncementAccessible(Announcement *a)
        : QAccessibleObject(a)
    { }

    // Parented to the owner's accessible interface, so the notification sits under that window in
    // the accessibility tree.
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        // Only the Name role carries the text; every other role reads as empty.
        return t == QAccessible::Name ? static_cast<Announcement *>(object())->text : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
};

QAccessibleInterface *announcementFactory(const QString &className, QObject *object)
{
    // Classes other than Announcement get nullptr, so Qt goes on to its other factories.
    if (className == QLatin1String(Announcement::staticMetaObject.className()))
        return new AnnouncementAccessible(static_cast<Announcement *>(object));
    return nullptr;
}

} // namespace

void announce(QObject *owner, const QString &text)
{
    if (!owner || !QAccessible::isActive())
        return;
    // A function-local static is set up once; the comma expression installs the factory and yields
    // true.
    static const bool installed = (QAccessible::installFactory(announcementFactory), true);
    Q_UNUSED(installed);
    // Only direct children are searched, so an announcer of a child window is never reused for its
    // parent.
    auto *a = owner->findChild<Announcement *>(QString(), Qt::FindDirectChildrenOnly);
    if (!a)
        a = new Announcement(owner);
    a->text = text;
    QAccessibleEvent shown(a, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace petaro

#include "announce.moc"
