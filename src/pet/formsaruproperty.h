#pragma once

#include "pet/sarurules.h"

#include <QDialog>

class QLineEdit;

namespace petaro {

// formSaruproperty "プロパティ": the three stats as star meters. It may be
// created hidden by a meter write and shown modal later; "閉じる" closes it
// for good.
class FormSaruproperty : public QDialog
{
    Q_OBJECT

public:
    FormSaruproperty();

    // Creation: centres itself and writes the current meters.
    void Load(SaruRules &rules);
    void setMeter(SaruStat stat, const QString &meter);
    QString meter(SaruStat stat) const;

public slots:
    // No close box and no cancel; Escape closes it as "閉じる" does.
    void reject() override;

private:
    QLineEdit *m_boxes[3] = {};
};

} // namespace petaro
