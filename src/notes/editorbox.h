#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace petaro {

// The text a paste or a drop of `source` brings, with LF line breaks and no
// NUL characters; empty when it brings none. Null data and data without a
// single format (what X11 gives while no program owns the clipboard) bring
// none.
QString pastableText(const QMimeData *source);

// The editor's text box, textMsg. Every way text comes in from outside
// (Ctrl+V, Shift+Insert, the middle button's selection, the menus' paste, a
// drop) goes through insertFromMimeData, and Qt 6.4's own handling there
// ends the program on data without formats: the box inserts plain text
// itself.
class EditorBox : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The box takes no more characters than this. A note holds 512 bytes,
    // and laying out a paste of megabytes would hold the program up for
    // minutes.
    static constexpr int Longest = 8192;

    using QPlainTextEdit::QPlainTextEdit;

signals:
    // A paste or drop was cut to fit the box: `kept` characters went in.
    void pasteCut(int kept);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};

} // namespace petaro
