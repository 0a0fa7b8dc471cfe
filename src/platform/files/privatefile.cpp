/*
 * Turns a file fault into the Japanese sentence shown to the user.
 */
#include "platform/files/privatefile.h"

namespace petaro {

QString faultText(FileFault fault)
{
    switch (fault) {
    // No fault gives an empty string.
    case FileFault::None: return {};
    case FileFault::Link:
        return QStringLiteral("シンボリックリンクになっています。安全のため使いません。");
    case FileFault::NotRegular: return QStringLiteral("普通のファイルではありません。");
    case FileFault::IsFolder: return QStringLiteral("同じ名前のフォルダがあります。");
    case FileFault::NotOwner: return QStringLiteral("ほかのユーザーのファイルです。");
    case FileFault::Permission: return QStringLiteral("アクセスが拒否されました。");
    case FileFault::NoSpace: return QStringLiteral("ディスクの空きが足りません。");
    case FileFault::TooLarge: return QStringLiteral("ファイルが大きすぎます。");
    case FileFault::ReadOnly: return QStringLiteral("読み取り専用のディスクです。");
    case FileFault::NoFolder: return QStringLiteral("フォルダが見つかりません。");
    case FileFault::Exists: return QStringLiteral("同じ名前のファイルがすでにあります。");
    case FileFault::Io: return QStringLiteral("ディスクの読み書きに失敗しました。");
    // Other, like any value outside the listed ones, falls through to the general message that the
    // file could not be opened.
    case FileFault::Other: break;
    }
    return QStringLiteral("ファイルを開けませんでした。");
}

} // namespace petaro
