#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace petaro {

struct FusenRecord;

// formProperty: the creation date and time of a note, shown modally with
// its top-left corner on the note's stored top-left corner.
class PropertyDialog : public QDialog
{
    Q_OBJECT

public:
    PropertyDialog(const FusenRecord &note, QWidget *parent = nullptr);

    // "ペタロ作成日付：<date>", an empty line, "ペタロ作成時間：<time>".
    static QString propertyText(const FusenRecord &note);

private:
    QLabel *m_label;
    QPushButton *m_ok;
};

} // namespace petaro
