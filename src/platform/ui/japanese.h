#pragma once

class QApplication;

namespace petaro {

// Japanese for everything the user sees: Qt's own Japanese translation for
// the standard dialogs, and font substitutions so the stored face names
// ("ＭＳ Ｐゴシック", "ＭＳ ゴシック") render with Japanese glyphs.
void installJapanese(QApplication &app);

} // namespace petaro
