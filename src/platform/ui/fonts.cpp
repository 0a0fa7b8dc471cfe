#include "platform/ui/fonts.h"

#include <QHash>

#include <algorithm>
#include <iterator>

namespace petaro {
namespace {

struct StandIn
{
    const char16_t *face;
    const char16_t *families[2]; // the stand-in, then Qt's next choice
};

const StandIn kStandIns[] = {
    { u"ＭＳ Ｐゴシック", { u"IPAPGothic", u"Noto Sans CJK JP" } },
    { u"ＭＳ ゴシック", { u"IPAGothic", u"Noto Sans Mono CJK JP" } },
};

QString resolve(const QString &face)
{
    for (const StandIn &s : kStandIns) {
        if (face == QString::fromUtf16(s.face))
            return QString::fromUtf16(s.families[0]);
    }
    return face;
}

} // namespace

QString installedFamily(const QString &face)
{
    // Only the user interface thread makes fonts.
    static QHash<QString, QString> cache;
    auto it = cache.constFind(face);
    if (it == cache.constEnd())
        it = cache.insert(face, resolve(face));
    return *it;
}

void setFace(QFont &font, const QString &face)
{
    const QString family = installedFamily(face);
    font.setFamily(family);
    // The stand-ins have no ligatures or kerning pairs among the characters
    // a record can hold, so their text is drawn the same without the
    // shaper, and shaping is most of the work of laying out a note's text.
    // Other fonts may have them, and keep them.
    const bool standIn = std::any_of(std::begin(kStandIns), std::end(kStandIns),
        [&](const StandIn &s) { return family == QString::fromUtf16(s.families[0]); });
    font.setStyleStrategy(standIn ? QFont::PreferNoShaping : QFont::PreferDefault);
}

QFont faceFont(const QString &face, double points)
{
    QFont font;
    setFace(font, face);
    if (points > 0)
        font.setPointSizeF(points);
    return font;
}

QFont withJapaneseStandIn(QFont font)
{
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    const QString standIn = installedFamily(QStringLiteral("ＭＳ Ｐゴシック"));
    if (!families.contains(standIn))
        families << standIn;
    font.setFamilies(families);
    return font;
}

void insertFaceSubstitutions()
{
    for (const StandIn &s : kStandIns)
        QFont::insertSubstitutions(QString::fromUtf16(s.face),
            { QString::fromUtf16(s.families[0]), QString::fromUtf16(s.families[1]) });
}

} // namespace petaro
