/*
 * Holds the two built-in guides and the rules for saving a guide. validationMessage checks the
 * name before the instructions against their limits, withoutMessages drops the consultation
 * history, and equality and JSON cover all four fields. Texts compare under canonical equivalence,
 * while lengths count graphemes. For example, 100 emoji with skin-tone modifiers take 200 scalars
 * or more, yet they still fit the 100 name limit.
 */
#include "Models/MeetingGuide.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UnicodeText.h"

#include <QStringList>

const QList<MeetingGuide> &MeetingGuide::defaults()
{
    // The list is built once, on the first call, as a function-local static and returned by
    // reference. Its ids are fixed literals, so every call and every run gives the same ids.
    static const QList<MeetingGuide> guides = {
        MeetingGuide {
            QUuid(QStringLiteral("781D7F66-C908-45FA-AD6A-54B0BB031001")),
            QStringLiteral("ソーシング面談"),
            QStringList {
                QStringLiteral("目的: 起業家の事業を理解し、次の面談で検討を進めるための材料を集める。"),
                QStringLiteral(
                    "観点: "
                    "顧客と課題、既存の代替手段、提供価値、ビジネスモデル、利用実績、競争優位、成長の根拠、チーム。"),
                QStringLiteral("支援: "
                               "説明された事業を短く整理し、重要な曖昧さから次に聞く質問を最大3つ、理由と発言の根拠付き"
                               "で提案する。"),
                QStringLiteral("未言及と弱みを区別する。仮説は事実と分ける。形式的なチェックより相手の説明に沿った深掘"
                               "りを優先する。"),
            }
                .join(u'\n'),
            {},
        },
        MeetingGuide {
            QUuid(QStringLiteral("781D7F66-C908-45FA-AD6A-54B0BB031002")),
            QStringLiteral("営業初回"),
            QStringList {
                QStringLiteral("目的: 相手の課題と導入条件を理解し、双方が合意できる次のアクションを決める。"),
                QStringLiteral("観点: "
                               "面談の目的、現在の業務と課題、課題の影響と優先度、既存の対応、意思決定者、予算、導入時"
                               "期、次のアクション・担当・期限。"),
                QStringLiteral(
                    "確認状況を未確認・一部確認・確認済みに分類し、根拠を添える。話題に出ただけでは確認済みにしない。"),
                QStringLiteral(
                    "押し売りを避け、会話の流れに合った質問を最大3つ提案する。終盤は次回アクションの合意を重視する。"),
            }
                .join(u'\n'),
            {},
        },
    };
    return guides;
}

std::optional<QString> MeetingGuide::validationMessage() const
{
    // trimmed() only tests for a blank name. The count uses the untrimmed name, so "  a  " counts
    // 5 toward the limit of 100.
    if (name.trimmed().isEmpty() || UnicodeText::graphemeCount(name) > kMaxNameLength)
        return QStringLiteral("ガイド名は1〜100文字で入力してください。");
    // This check runs only when the name passed. Blank instructions, or instructions over 12,000
    // graphemes, give this second sentence.
    if (instructions.trimmed().isEmpty() || UnicodeText::graphemeCount(instructions) > kMaxInstructionsLength)
        return QStringLiteral("指示文は1〜12,000文字で入力してください。");
    return std::nullopt;
}

MeetingGuide MeetingGuide::withoutMessages() const
{
    // Copies every field, then clears only messages; the id, name and instructions stay as they
    // were.
    MeetingGuide copy = *this;
    copy.messages.clear();
    return copy;
}

bool MeetingGuide::operator==(const MeetingGuide &other) const
{
    return id == other.id && UnicodeText::canonicallyEqual(name, other.name)
        && UnicodeText::canonicallyEqual(instructions, other.instructions) && messages == other.messages;
}

void MeetingGuide::writeJson(JsonWriter &w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("instructions", instructions);
    w.field("messages", messages);
    w.endObject();
}

MeetingGuide MeetingGuide::fromJson(const JsonValue &value)
{
    const JsonObject o = value.toObject();
    MeetingGuide g;
    g.id = o.uuid("id");
    g.name = o.string("name");
    g.instructions = o.string("instructions");
    g.messages = o.array("messages").decode<MeetingGuideMessage>();
    return g;
}
