/*
 * Holds the client's own Japanese sentences for CloudError in one place. Each one is built from a
 * literal on every call, and the header notes which failure each one reports.
 */
#include "AI/CloudError.h"

QString CloudError::notConnectedText()
{
    return QStringLiteral("設定でRI Ravedに接続してください。");
}

QString CloudError::unreachableText()
{
    return QStringLiteral("クラウドへ接続できませんでした。");
}

QString CloudError::enterKeyText()
{
    return QStringLiteral("設定でクラウド接続キーを入力してください。");
}

// The read sentence asks the user to check keychain access and restart the app, while the write
// sentence only reports the failure.
QString CloudError::keychainReadText()
{
    return QStringLiteral("接続キーを読み取れませんでした。キーチェーンのアクセスを確認してSorvelを再起動してください。");
}

QString CloudError::keychainWriteText()
{
    return QStringLiteral("接続キーをキーチェーンに保存できませんでした。");
}

QString CloudError::serverInputText()
{
    return QStringLiteral("HTTPSの接続先とクラウド接続キーを入力してください。");
}

QString CloudError::ownerCheckText()
{
    return QStringLiteral("専用サーバーの認証を確認できませんでした。");
}

QString CloudError::signInFailedText()
{
    return QStringLiteral("ログインに失敗しました。");
}

QString CloudError::sessionCheckText()
{
    return QStringLiteral("ログインを確認できませんでした。");
}

QString CloudError::registerFailedText()
{
    return QStringLiteral("登録できませんでした。");
}

QString CloudError::identityUnavailableText()
{
    return QStringLiteral("ユーザー登録は準備中です。");
}

// One sentence covers both cases: it asks the user to check the email and password, and to sign in
// instead when already registered.
QString CloudError::identityRefusedText()
{
    return QStringLiteral("認証できませんでした。メールアドレス・パスワードを確認してください。登録済みの場合はログインしてください。");
}

QString CloudError::signInAgainText()
{
    return QStringLiteral("もう一度Sorvelにログインしてください。");
}
