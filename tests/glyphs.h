#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <tuple>

// Every glyph `text` is drawn with in `font`, on one line, as (x, y, glyph
// index), in order of place: two fonts draw a text the same when these are
// equal.
inline QList<std::tuple<qreal, qreal, quint32>> placedGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7);
    layout.endLayout();
    // The runs come in no set order.
    QList<std::tuple<qreal, qreal, quint32>> placed;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i)
            placed.append({ positions[i].x(), positions[i].y(), indexes[i] });
    }
    std::sort(placed.begin(), placed.end());
    return placed;
}
