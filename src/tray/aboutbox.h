#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace petaro {

// formVirson: the about box. Modeless, one at a time, centred each time it
// is made; ＯＫ (or any other close) destroys it.
class FormVirson : public QDialog
{
    Q_OBJECT

public:
    explicit FormVirson(QWidget *parent = nullptr);

    // The four lines of lablVersion.
    static QString versionText();

    QLabel *imagSaru = nullptr;
    QLabel *lablTitle1 = nullptr;
    QLabel *lablTytle2 = nullptr;
    QLabel *lablVersion = nullptr;
    QPushButton *cmndOk = nullptr;
};

} // namespace petaro
