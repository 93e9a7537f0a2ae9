/*
 * Supplies the fixed Japanese sentences for meeting AI failures, one function for each case, so
 * every caller builds a MeetingAIError from the same wording.
 */
#include "Models/MeetingAIError.h"

QString MeetingAIError::signInText()
{
    return QStringLiteral("SorvelにログインしてAIサポートを利用してください。");
}

QString MeetingAIError::unavailableText()
{
    return QStringLiteral("AIサポートを利用できません。接続状態を確認してください。");
}

QString MeetingAIError::titleText()
{
    return QStringLiteral("会議名を生成できませんでした。再試行するか、会議名を入力してください。");
}

// The 12,000 quoted here matches MeetingGuide::kMaxInstructionsLength, so change the two together.
QString MeetingAIError::guideTooLongText()
{
    return QStringLiteral("指示文は12,000文字、チャットは1件4,000文字以内にしてください。");
}

QString MeetingAIError::proposalTooLongText()
{
    return QStringLiteral("AIの提案が長すぎるため反映できませんでした。");
}

// This sentence quotes an 8,000-character notes limit and says the notes were saved; keep it in
// step with the check that leads to this error.
QString MeetingAIError::notesTooLongText()
{
    return QStringLiteral("AIに渡すメモは8,000文字以内にしてください。メモはそのまま保存しています。");
}

QString MeetingAIError::segmentTooLongText()
{
    return QStringLiteral("長すぎる発言があるためAI更新を停止しました。原文とメモは保存されています。");
}

QString MeetingAIError::guideChangedText()
{
    return QStringLiteral("会議ガイドが変更されました。再度更新してください。");
}

QString MeetingAIError::reportRejectedText()
{
    return QStringLiteral("AIの応答や発言の参照を確認できませんでした。前回の結果を保持しています。");
}
