#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace petaro {

class PetApp;

// formOption "オプション": the favourite word, friend and trick, awake or
// asleep, the minutes between visits and the voice. Opening it reloads the
// saved pet; "閉じる" saves and closes it (it is destroyed).
class FormOption : public QDialog
{
    Q_OBJECT

public:
    explicit FormOption(PetApp &app);

    // Creation: centres, fills the lists, reloads the pet record and shows
    // its values.
    void Load();
    // The Change of combFun: the minutes follow the number the text starts
    // with.
    void combFunChange();
    // "閉じる": reads every box strictly; on text it cannot keep it says
    // why and stays open with nothing changed.
    void cmndOkClick();
    // "ログイン時にペタロを起動する": writes or removes the login entry;
    // the box then shows whether the entry exists.
    void chekLoginClick(bool on);

public slots:
    // No close box and no cancel: Escape does nothing.
    void reject() override;

private:
    PetApp &m_app;
    QComboBox *m_word = nullptr;
    QComboBox *m_friend = nullptr;
    QComboBox *m_waza = nullptr;
    QComboBox *m_fun = nullptr;
    QRadioButton *m_on = nullptr;
    QRadioButton *m_off = nullptr;
    QRadioButton *m_koeOn = nullptr;
    QRadioButton *m_koeOff = nullptr;
    QCheckBox *m_login = nullptr;
    // The word, friend and trick:
    QStringList m_loadedValues; // the three fields as loaded, padding included
    QStringList m_loadedTexts; // and as the boxes showed them
};

} // namespace petaro
