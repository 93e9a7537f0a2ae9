// The merge of an in-meeting support answer into its meeting record.
#include "Models/MeetingRecord.h"

#include "Models/MeetingAIError.h"
#include "Models/MeetingSupportInput.h"
#include "Support/UnicodeText.h"

#include <QHash>
#include <QSet>

namespace {

constexpr qsizetype kSummaryLimit = 4000;
constexpr qsizetype kChecklistLimit = 20;
constexpr qsizetype kQuestionLimit = 3;
constexpr qsizetype kTopicLimit = 200;
constexpr qsizetype kDetailLimit = 1000;
constexpr qsizetype kQuestionTextLimit = 500;
constexpr qsizetype kReasonLimit = 1000;
constexpr qsizetype kCorrectionLimit = 6000;

bool allKnown(const QList<QUuid> &ids, const QSet<QUuid> &known)
{
    for (const QUuid &id : ids)
        if (!known.contains(id))
            return false;
    return true;
}

// The code points of a text, surrogate pairs joined.
template <typename F>
void forEachCodePoint(QStringView text, F &&visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        visit(c);
    }
}

bool isSentenceMark(char32_t c)
{
    return c == U'。' || c == U'！' || c == U'？' || c == U'、' || c == U'!' || c == U'?';
}

// The text without white space and the sentence marks a correction may change.
QString content(QStringView text)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (!QChar::isSpace(c) && !isSentenceMark(c))
            UnicodeText::appendCodePoint(out, c);
    });
    return out;
}

// The maximal runs of decimal digits (fullwidth ones included), in order.
QStringList numbers(QStringView text)
{
    QStringList out;
    QString run;
    forEachCodePoint(text, [&](char32_t c) {
        if (QChar::isDigit(c)) {
            UnicodeText::appendCodePoint(run, c);
        } else if (!run.isEmpty()) {
            out.append(run);
            run.clear();
        }
    });
    if (!run.isEmpty())
        out.append(run);
    return out;
}

[[noreturn]] void reject()
{
    throw MeetingAIError(MeetingAIError::reportRejectedText());
}

} // namespace

bool MeetingSupportReport::Correction::preservesContent(const QString &sentText) const
{
    return UnicodeText::canonicallyEqual(content(text), content(sentText)) && numbers(text) == numbers(sentText);
}

void MeetingRecord::applySupport(const MeetingSupportReport &report, const MeetingSupportInput &input, Date now)
{
    if (id != input.meetingID || !support || !input.guide.messages.isEmpty()
        || support->guide.withoutMessages() != input.guide)
        throw MeetingAIError(MeetingAIError::guideChangedText());

    // The segments this request showed the AI; the first text of a repeated id stays.
    QHash<QUuid, QString> sent;
    for (const QList<MeetingSegment> *list : {&input.recentSegments, &input.newSegments})
        for (const MeetingSegment &segment : *list)
            if (!sent.contains(segment.id))
                sent.insert(segment.id, segment.text);
    QSet<QUuid> known = support->processedIDs;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        known.insert(it.key());

    if (UnicodeText::longerThan(report.summary, kSummaryLimit) || report.checklist.size() > kChecklistLimit
        || report.questions.size() > kQuestionLimit || report.corrections.size() > sent.size())
        reject();
    for (const MeetingSupportReport::Check &check : report.checklist)
        if (UnicodeText::longerThan(check.topic, kTopicLimit) || UnicodeText::longerThan(check.detail, kDetailLimit)
            || !allKnown(check.evidenceIDs, known))
            reject();
    for (const MeetingSupportReport::Question &question : report.questions)
        if (UnicodeText::longerThan(question.text, kQuestionTextLimit) || UnicodeText::longerThan(question.reason, kReasonLimit)
            || !allKnown(question.evidenceIDs, known))
            reject();
    // Corrections only for segments of this request: earlier ones are no longer the AI's to fix.
    for (const MeetingSupportReport::Correction &correction : report.corrections)
        if (!sent.contains(correction.segmentID) || correction.text.isEmpty()
            || UnicodeText::longerThan(correction.text, kCorrectionLimit))
            reject();

    MeetingSupportState state = *support;
    // A correction that changes the wording is dropped quietly; the rest of the answer stands.
    for (const MeetingSupportReport::Correction &correction : report.corrections)
        if (correction.preservesContent(sent.value(correction.segmentID)))
            state.corrections.insert(correction.segmentID, correction.text);
    MeetingSupportReport stored = report;
    stored.corrections.clear();
    state.report = std::move(stored);
    for (const MeetingSegment &segment : input.newSegments)
        state.processedIDs.insert(segment.id);
    state.analyzedNotes = input.personalNotes;
    state.updatedAt = now;
    support = std::move(state);
}
