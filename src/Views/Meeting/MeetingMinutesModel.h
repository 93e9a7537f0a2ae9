#pragma once

#include "Models/MeetingSummary.h"
#include "Views/Meeting/MeetingChatModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct MeetingRecord;
struct MeetingSegment;

// What the minutes area of the meeting page derives from a record. Pure.
namespace MeetingMinutesModel {

enum class Section { points, decisions, actions };
constexpr Section kSections[] = {Section::points, Section::decisions, Section::actions};

QString heading(Section section);
// The items of one section of the minutes.
const QList<MeetingSummary::Item> &items(const MeetingSummary &summary, Section section);
// "編集済み" once the user changed the text, else the reminder to check what the AI wrote.
QString statusText(const MeetingSummary &summary);
// The record changed since the minutes were made from it: its title, notes or transcript
// paragraphs differ from the snapshot the request carried.
bool isStale(const MeetingSummary &summary, const MeetingRecord &record,
             const QList<MeetingSegment> &transcriptParagraphs);
// Items cannot be edited while new minutes are being made (a request without an error).
bool isEditable(const MeetingRecord &record);

// The evidence selection of an item: its sources without repeats, in ascending order.
QStringList evidenceSelection(const QStringList &sources);
// The lines of the evidence panel, always from the snapshot the minutes were made from.
QList<MeetingChatModel::Evidence> evidenceLines(const QStringList &selection, const MeetingSummary &summary,
                                                const CalendarContext &calendar);

// The live text of an item: empty when the record, its minutes or the row are gone.
QString itemText(const QList<MeetingRecord> &records, const QUuid &id, Section section, qsizetype row);
// The minutes to store after an item was typed into: the item's text replaced (its sources
// kept) and marked edited; none when nothing is there to change or the text is the same.
std::optional<MeetingSummary> editedSummary(const QList<MeetingRecord> &records, const QUuid &id, Section section,
                                            qsizetype row, const QString &text);

} // namespace MeetingMinutesModel
