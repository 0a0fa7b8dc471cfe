#include "platform/ui/japanese.h"

#include "platform/ui/fonts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace petaro {

void installJapanese(QApplication &app)
{
    // Qt's own Japanese, whatever the system's language: the standard
    // buttons say はい and いいえ, and the font, colour and print dialogs
    // are Japanese. A missing translation leaves them in English.
    // Deployed Qt folders may carry only the combined qt_ja file.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"), folder)
        || translator->load(QStringLiteral("qt_ja"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;

    // The face names the notes store come from Windows.
    insertFaceSubstitutions();
}

} // namespace petaro
