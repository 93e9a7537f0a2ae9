/*
 * Unit tests of the meeting page's pure model functions: pane geometry, capture bar, title field,
 * time editor, transcript text and layout, minutes, the settings toggle, the header and the main
 * content region. Each test builds MeetingRecord, MeetingSegment and MeetingPageState values with
 * the MeetingFixtures helpers (record, segment, uuid) and checks what the static make and helper
 * functions return. Many tests are table-driven, with SCOPED_TRACE naming each case so a failure
 * shows which row broke. Dates are fixed second counts and all formatting goes through kTokyo, so
 * results do not depend on the machine's zone or locale.
 */
#include "MeetingFixtures.h"
#include "TestSupport.h"

#include "Models/MeetingSupportState.h"
#include "Support/CalendarContext.h"
#include "Support/SorvelDateFormatting.h"
#include "Support/UuidText.h"
#include "Views/Meeting/MeetingCaptureBarModel.h"
#include "Views/Meeting/MeetingHeaderModel.h"
#include "Views/Meeting/MeetingMainContentModel.h"
#include "Views/Meeting/MeetingMinutesModel.h"
#include "Views/Meeting/MeetingPageState.h"
#include "Views/Meeting/MeetingPaneGeometry.h"
#include "Views/Meeting/MeetingTimeEditorModel.h"
#include "Views/Meeting/MeetingTitleFieldModel.h"
#include "Views/Meeting/MeetingTranscriptLayout.h"
#include "Views/Meeting/MeetingTranscriptModel.h"
#include "Views/Settings/MeetingSettingsModel.h"

#include <gtest/gtest.h>

using namespace MeetingFixtures;

namespace {

// A fixed zone and locale; the time and date texts compared below are built with it.
const CalendarContext kTokyo = CalendarContext::make("Asia/Tokyo", QStringLiteral("ja_JP"));

// The four rows fit shown = max(280, min(stored, body − 500)): 900 in 1000 gives 500, 900 in 1600
// stays 900, 100 is lifted to 280, and in a 700 body the cap of 200 is under the minimum, so 280
// wins.
TEST(MeetingPaneGeometry, NotesWidthFollowsTheBodyWithoutRewritingTheStoredWidth)
{
    struct Case {
        const char *name;
        double stored, body, shown;
    } const cases[] = {
        {"wide stored width in a narrow body", 900, 1000, 500},
        {"same stored width in a wide body", 900, 1600, 900},
        {"below the minimum", 100, 1200, 280},
        {"body narrower than 780 keeps the minimum", 360, 700, 280},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(MeetingPaneGeometry::notesWidth(c.stored, c.body), c.shown);
    }
}

TEST(MeetingPaneGeometry, DraggingAndStepsStayWithinTheBody)
{
    // The width is the start minus the drag offset: dragging 50 to the left widens 360 to 410, and
    // dragging 200 to the right would give 160, lifted to 280.
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::draggedWidth(360, -50, 1200), 410);
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::draggedWidth(360, 200, 1200), 280);
    // A 700 body allows at most 200, less than the 280 minimum, so the minimum holds even against
    // a widening drag.
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::draggedWidth(280, -100, 700), 280);
    // Moving back restores the width the drag began with.
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::draggedWidth(360, 0, 1200), 360);
    // Each step moves 30: 360 becomes 390; 690 + 30 = 720 passes 1200 − 500 = 700 and stops at
    // 700; 300 − 30 = 270 is lifted to 280.
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::adjustedWidth(360, 1, 1200), 390);
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::adjustedWidth(690, 1, 1200), 700);
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::adjustedWidth(300, -1, 1200), 280);
}

TEST(MeetingPaneGeometry, AuxiliaryStripHeight)
{
    // The strip is 0 whenever it is hidden; when shown, a 900 height gives 340 and a 500 height
    // gives 240.
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::auxiliaryHeight(900, true), 340);
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::auxiliaryHeight(500, true), 240);
    EXPECT_DOUBLE_EQ(MeetingPaneGeometry::auxiliaryHeight(900, false), 0);
}

TEST(MeetingCaptureBarModel, StatusTitleAndReturnButton)
{
    MeetingRecord blank = record();
    blank.title = QStringLiteral("   ");
    MeetingRecord spaced = record();
    spaced.id = uuid(3);
    spaced.title = QStringLiteral("  定例");
    const QList<MeetingRecord> records {blank, spaced};

    // A title of only spaces counts as blank and gets the untitled text, yet a non-blank title
    // keeps its leading spaces, so blankness is tested on trimmed text while the stored text is
    // returned.
    EXPECT_EQ(MeetingCaptureBarModel::titleFor(records, uuid(1)), QStringLiteral("無題の会議"));
    EXPECT_EQ(MeetingCaptureBarModel::titleFor(records, uuid(3)), QStringLiteral("  定例"));
    // With no records, or no id, a different generic text comes back than for a found record with
    // a blank title.
    EXPECT_EQ(MeetingCaptureBarModel::titleFor({}, uuid(1)), QStringLiteral("会議"));
    EXPECT_EQ(MeetingCaptureBarModel::titleFor(records, std::nullopt), QStringLiteral("会議"));

    struct Case {
        const char *name;
        MeetingCaptureState capture;
        QString status;
        bool pauseEnabled;
    } const states[] = {
        {"idle", MeetingCaptureState::idle, QStringLiteral("停止中"), true},
        {"starting", MeetingCaptureState::starting, QStringLiteral("音声を準備中"), true},
        {"recording", MeetingCaptureState::recording, QStringLiteral("文字起こし中"), true},
        {"stopping", MeetingCaptureState::stopping, QStringLiteral("停止・保存中"), false},
    };
    // Pause is enabled in every capture state except stopping.
    for (const Case &c : states) {
        SCOPED_TRACE(c.name);
        MeetingPageState state;
        state.captureState = c.capture;
        const auto model = MeetingCaptureBarModel::make(records, state);
        EXPECT_EQ(model.statusText, c.status);
        EXPECT_EQ(model.pauseEnabled, c.pauseEnabled);
    }

    // The return button shows off the meetings page, or on it when the selected record is not the
    // captured one; it hides when they match or when both are absent.
    struct Return {
        const char *name;
        bool meetingsPage;
        std::optional<QUuid> selected, active;
        bool shown;
    } const returns[] = {
        {"other page", false, uuid(1), uuid(1), true},
        {"meetings page, other record", true, uuid(3), uuid(1), true},
        {"meetings page, captured record", true, uuid(1), uuid(1), false},
        {"meetings page, neither", true, std::nullopt, std::nullopt, false},
    };
    for (const Return &c : returns) {
        SCOPED_TRACE(c.name);
        MeetingPageState state;
        state.showsMeetingsPage = c.meetingsPage;
        state.selectedID = c.selected;
        state.activeID = c.active;
        EXPECT_EQ(MeetingCaptureBarModel::make(records, state).showsReturn, c.shown);
    }
}

// The bar width fits max(2, level × 48): 0.5 gives 24 and 1 gives 48, while 0 and 0.01 (0.48) both
// give the 2 floor; hasSound is true for any level above zero.
TEST(MeetingCaptureBarModel, LevelMeter)
{
    struct Case {
        const char *name;
        float level;
        double width;
        bool sound;
    } const cases[] = {
        {"silence", 0, 2, false}, {"faint", 0.01f, 2, true}, {"half", 0.5f, 24, true}, {"full", 1, 48, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto meter = MeetingCaptureBarModel::meter(QStringLiteral("マイク"), c.level);
        EXPECT_DOUBLE_EQ(meter.barWidth, c.width);
        EXPECT_EQ(meter.hasSound, c.sound);
        EXPECT_EQ(meter.accessibleValue, c.sound ? QStringLiteral("音声入力あり") : QStringLiteral("音声を待っています"));
    }
    // The tool tip puts the source name in front of a waiting or capturing phrase chosen by
    // hasSound.
    EXPECT_EQ(MeetingCaptureBarModel::meter(QStringLiteral("マイク"), 0).toolTip, QStringLiteral("マイクの音声を待っています"));
    EXPECT_EQ(MeetingCaptureBarModel::meter(QStringLiteral("PC音声"), 0.3f).toolTip,
              QStringLiteral("PC音声の音声を取得しています"));
}

TEST(MeetingTitleFieldModel, GenerateRule)
{
    // A baseline record that is offered the button (empty title, recording ended, notes present);
    // each case below changes one thing.
    const auto ended = [] {
        MeetingRecord r = record(false);
        r.title.clear();
        r.recordingEndedAt = Date(700003600);
        r.notes = QStringLiteral("メモ");
        return r;
    };
    struct Case {
        const char *name;
        std::function<void(MeetingRecord &)> change;
        QSet<QUuid> naming;
        std::optional<QUuid> active;
        bool offered;
    } const cases[] = {
        {"ended with notes", [](MeetingRecord &) {}, {}, std::nullopt, true},
        {"recording not ended", [](MeetingRecord &r) { r.recordingEndedAt.reset(); }, {}, std::nullopt, false},
        {"title of spaces", [](MeetingRecord &r) { r.title = QStringLiteral(" "); }, {}, std::nullopt, false},
        {"typed then cleared", [](MeetingRecord &r) { r.titleWasEdited = true; }, {}, std::nullopt, false},
        {"being named", [](MeetingRecord &) {}, {uuid(1)}, std::nullopt, false},
        {"recorded again", [](MeetingRecord &) {}, {}, uuid(1), false},
        {"only interim segments",
         [](MeetingRecord &r) {
             r.notes.clear();
             // An interim segment with text and a final segment with no text: neither counts as
             // content, so with the notes cleared nothing is offered.
             r.segments = {segment(1, QStringLiteral("途中"), false), segment(2, QString(), true)};
         },
         {}, std::nullopt, false},
        {"a final segment",
         [](MeetingRecord &r) {
             r.notes.clear();
             // One final segment with text is enough, even with no notes.
             r.segments = {segment(1, QStringLiteral("途中"), false), segment(2, QStringLiteral("確定"), true)};
         },
         {}, std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingRecord r = ended();
        c.change(r);
        // Offered only when the title is empty (a single space blocks it), the title was never
        // edited, the record is not being named and not the active capture, and it has notes or
        // final text.
        EXPECT_EQ(MeetingTitleFieldModel::canGenerate(r, c.naming, c.active), c.offered);
    }

    // A failure takes the place of the button; naming shows its line.
    const MeetingRecord r = ended();
    // The third argument maps record ids to error messages; an error for this record replaces the
    // generate button with the message.
    const auto failed = MeetingTitleFieldModel::make(r, {}, {{uuid(1), QStringLiteral("失敗しました。")}}, std::nullopt);
    EXPECT_EQ(failed.error, QStringLiteral("失敗しました。"));
    EXPECT_FALSE(failed.showsGenerate);
    // While the record's id is in the naming set, the generating line replaces the button.
    const auto naming = MeetingTitleFieldModel::make(r, {uuid(1)}, {}, std::nullopt);
    EXPECT_TRUE(naming.showsGenerating);
    EXPECT_FALSE(naming.showsGenerate);
}

TEST(MeetingTimeEditorModel, TriggerTextAndSaveRule)
{
    // The end is 5400 s, that is 90 minutes, after the start.
    const Date start(700012800);
    const Date end = start.addingTimeInterval(5400);
    const QString startText = MeetingTimeEditorModel::startText(start, kTokyo);
    // The trigger joins the start text and the short end time with a separator; while recording, a
    // recording label replaces the end time.
    EXPECT_EQ(MeetingTimeEditorModel::triggerText(start, end, false, kTokyo),
              startText + QStringLiteral(" 〜 ") + SorvelDateFormatting::shortTime(end, kTokyo));
    EXPECT_EQ(MeetingTimeEditorModel::triggerText(start, end, true, kTokyo), startText + QStringLiteral(" 〜 録音中"));
    // The start text carries the year marker of the ja_JP format.
    EXPECT_TRUE(startText.contains(QStringLiteral("年")));
    // Saving needs the end strictly after the start: an equal or earlier end is refused, while a
    // minute or a full day later is accepted.
    EXPECT_FALSE(MeetingTimeEditorModel::canSave(start, start));
    EXPECT_TRUE(MeetingTimeEditorModel::canSave(start, start.addingTimeInterval(60)));
    EXPECT_TRUE(MeetingTimeEditorModel::canSave(start, start.addingTimeInterval(86400)));
    EXPECT_FALSE(MeetingTimeEditorModel::canSave(start, start.addingTimeInterval(-60)));
}

TEST(MeetingTranscriptModel, EmptyTextCorrectionsAndChanges)
{
    // Idle shows a prompt to start; the three other states share a waiting-for-speech text.
    EXPECT_EQ(MeetingTranscriptModel::emptyText(MeetingCaptureState::idle),
              QStringLiteral("文字起こしを始めると、会話がここに表示されます。"));
    for (auto state : {MeetingCaptureState::starting, MeetingCaptureState::recording, MeetingCaptureState::stopping})
        EXPECT_EQ(MeetingTranscriptModel::emptyText(state), QStringLiteral("発言を待っています…"));

    const MeetingSegment one = segment(1, QStringLiteral("せんせい"));
    const QHash<QUuid, QString> proposals {{one.id, QStringLiteral("先生")}};
    // A proposal is returned only while it differs from the segment's current text; once the text
    // matches, or with no proposal, the result is nullopt.
    EXPECT_EQ(MeetingTranscriptModel::correction(proposals, one), QStringLiteral("先生"));
    MeetingSegment corrected = one;
    corrected.text = QStringLiteral("先生");
    EXPECT_EQ(MeetingTranscriptModel::correction(proposals, corrected), std::nullopt);
    EXPECT_EQ(MeetingTranscriptModel::correction({}, one), std::nullopt);

    const QList<MeetingSegment> before {segment(1, QStringLiteral("a")), segment(2, QStringLiteral("b"))};
    QList<MeetingSegment> interim = before;
    interim[1].text = QStringLiteral("bc");
    // -1 when nothing changed; otherwise the first differing index: an appended segment gives 2
    // (the old length), a changed second segment gives 1, a list cut to one gives 1, and an empty
    // list gives 0.
    EXPECT_EQ(MeetingTranscriptModel::firstChange(before, before), -1);
    EXPECT_EQ(MeetingTranscriptModel::firstChange(before, before + QList {segment(3, QStringLiteral("c"))}), 2);
    EXPECT_EQ(MeetingTranscriptModel::firstChange(before, interim), 1);
    EXPECT_EQ(MeetingTranscriptModel::firstChange(before, {before.at(0)}), 1);
    EXPECT_EQ(MeetingTranscriptModel::firstChange(before, {}), 0);
}

TEST(MeetingTranscriptLayout, MeasuresOnlyChangedRowsAndFindsVisibleOnes)
{
    // Rows are spaced 22 apart, and the measure function gives heights of 10, 20 and 30 by row % 3
    // while counting its calls.
    MeetingTranscriptLayout layout(22);
    int measured = 0;
    const auto measure = [&](qsizetype row) {
        ++measured;
        return 10 + int(row % 3) * 10;
    };
    layout.update(0, 1000, measure);
    EXPECT_EQ(measured, 1000);
    const int height = layout.contentHeight();
    // Only the new row is measured (calls reach 1001). Row 1000 has 1000 % 3 = 1, so it is 20 high
    // and the height grows by 22 + 20.
    layout.update(1000, 1001, measure);
    EXPECT_EQ(measured, 1001);
    EXPECT_EQ(layout.contentHeight(), height + 22 + 20);
    // Row 1 starts after row 0's 10 and one 22 spacing, at 32.
    EXPECT_EQ(layout.rowTop(1), 10 + 22);
    EXPECT_EQ(layout.rowAt(5), 0);
    // y = 15 is below row 0 (0 to 10) and above row 1 at 32, so it falls in the spacing and maps
    // to -1.
    EXPECT_EQ(layout.rowAt(15), -1);  // in the spacing
    EXPECT_EQ(layout.rowAt(layout.rowTop(500) + 1), 500);
    // A span from row 10's top to exactly row 20's top yields the pair (10, 20).
    const auto [first, last] = layout.visibleRows(layout.rowTop(10), layout.rowTop(20) - layout.rowTop(10));
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 20);
    // An update with no rows clears the layout: zero height, and visibleRows gives (0, 0).
    layout.update(0, 0, measure);
    EXPECT_EQ(layout.contentHeight(), 0);
    EXPECT_EQ(layout.visibleRows(0, 100), std::make_pair(qsizetype(0), qsizetype(0)));
}

// Builds a summary whose source snapshot copies the record's title and notes and the given
// segments. One point cites the notes source by the text notes, and one action cites segment 1 by
// its upper-case uuid text.
MeetingSummary minutes(const MeetingRecord &r, const QList<MeetingSegment> &paragraphs)
{
    MeetingSummary summary;
    summary.source.title = r.title;
    summary.source.notes = r.notes;
    summary.source.segments = paragraphs;
    summary.content.points = {{QStringLiteral("要点1"), {QStringLiteral("notes")}}};
    summary.content.actions = {{QStringLiteral("宿題"), {UuidText::upper(segment(1, {}).id)}}};
    summary.generatedAt = Date(700004000);
    return summary;
}

TEST(MeetingMinutesModel, StalenessComparesTheSnapshotExactly)
{
    MeetingRecord r = record(false);
    r.notes = QStringLiteral("メモ");
    const QList<MeetingSegment> paragraphs {segment(1, QStringLiteral("こんにちは"))};
    const MeetingSummary summary = minutes(r, paragraphs);
    EXPECT_FALSE(MeetingMinutesModel::isStale(summary, r, paragraphs));

    MeetingRecord typed = r;
    typed.notes += QLatin1Char('x');
    EXPECT_TRUE(MeetingMinutesModel::isStale(summary, typed, paragraphs));
    MeetingRecord renamed = r;
    renamed.title += QLatin1Char(' ');
    EXPECT_TRUE(MeetingMinutesModel::isStale(summary, renamed, paragraphs));
    // Staleness is exact: an extra character in the notes, a trailing space in the title, an added
    // segment or a changed isFinal flag each make the summary stale.
    EXPECT_TRUE(MeetingMinutesModel::isStale(summary, r, paragraphs + QList {segment(2, QStringLiteral("追加"))}));
    QList<MeetingSegment> refinal = paragraphs;
    refinal[0].isFinal = false;
    EXPECT_TRUE(MeetingMinutesModel::isStale(summary, r, refinal));
}

TEST(MeetingMinutesModel, EditingReadsAndWritesTheLiveRecord)
{
    MeetingRecord r = record(false);
    r.summary = minutes(r, {});
    const QList<MeetingRecord> records {r};
    using MeetingMinutesModel::Section;

    // Empty text comes back for an index past the end, an unknown record id, or a section with no
    // items.
    EXPECT_EQ(MeetingMinutesModel::itemText(records, r.id, Section::points, 0), QStringLiteral("要点1"));
    EXPECT_EQ(MeetingMinutesModel::itemText(records, r.id, Section::points, 1), QString());
    EXPECT_EQ(MeetingMinutesModel::itemText(records, uuid(99), Section::points, 0), QString());
    EXPECT_EQ(MeetingMinutesModel::itemText(records, r.id, Section::decisions, 0), QString());

    // An edit replaces the item's text, keeps its sources and marks the summary as edited, which
    // changes its status text.
    const auto edited = MeetingMinutesModel::editedSummary(records, r.id, Section::actions, 0, QStringLiteral("宿題A"));
    ASSERT_TRUE(edited);
    EXPECT_TRUE(edited->isEdited);
    EXPECT_EQ(edited->content.actions.at(0).text, QStringLiteral("宿題A"));
    EXPECT_EQ(edited->content.actions.at(0).sources, r.summary->content.actions.at(0).sources);
    EXPECT_EQ(MeetingMinutesModel::statusText(*edited), QStringLiteral("編集済み"));
    EXPECT_EQ(MeetingMinutesModel::statusText(*r.summary), QStringLiteral("AIで整理 · 内容をご確認ください"));

    // No edited summary when the text is unchanged, the index is out of range or the id is
    // unknown.
    EXPECT_FALSE(MeetingMinutesModel::editedSummary(records, r.id, Section::actions, 0, QStringLiteral("宿題")));
    EXPECT_FALSE(MeetingMinutesModel::editedSummary(records, r.id, Section::actions, 3, QStringLiteral("x")));
    EXPECT_FALSE(MeetingMinutesModel::editedSummary(records, uuid(99), Section::actions, 0, QStringLiteral("x")));

    // A pending request with no error blocks editing; an error beside the pending request makes it
    // editable again.
    MeetingRecord pending = r;
    pending.summaryRequest = MeetingSummaryRequest {};
    EXPECT_FALSE(MeetingMinutesModel::isEditable(pending));
    pending.summaryError = QStringLiteral("失敗");
    EXPECT_TRUE(MeetingMinutesModel::isEditable(pending));
    EXPECT_TRUE(MeetingMinutesModel::isEditable(r));
}

TEST(MeetingMinutesModel, EvidenceComesFromTheSnapshot)
{
    const MeetingSegment one = segment(1, QStringLiteral("最初"));
    const MeetingSegment two = segment(2, QStringLiteral("次"));
    const QString oneText = UuidText::upper(one.id);
    const QString twoText = UuidText::upper(two.id);
    // Duplicates collapse to one entry, segment ids come before the notes entry, and segment one
    // precedes two even though two came first in the input.
    const QStringList selection =
        MeetingMinutesModel::evidenceSelection({QStringLiteral("notes"), twoText, oneText, twoText});
    EXPECT_EQ(selection, (QStringList {oneText, twoText, QStringLiteral("notes")}));

    MeetingRecord r = record(false);
    r.notes = QStringLiteral("生成時のメモ");
    MeetingSummary summary = minutes(r, {one, two});
    // The notes change after generation; evidence must still show the snapshot's notes, not the
    // live ones.
    r.notes = QStringLiteral("後で書き換えたメモ");
    // The unknown segment id is dropped and upper-case NOTES still matches the notes source, so
    // two lines result; a segment's label is its time in kTokyo.
    const auto lines = MeetingMinutesModel::evidenceLines(
        {oneText, UuidText::upper(uuid(555)), QStringLiteral("NOTES")}, summary, kTokyo);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).text, QStringLiteral("最初"));
    EXPECT_EQ(lines.at(0).label, SorvelDateFormatting::shortTime(one.timestamp, kTokyo));
    EXPECT_EQ(lines.at(1).label, QStringLiteral("メモ"));
    EXPECT_EQ(lines.at(1).text, QStringLiteral("生成時のメモ"));
}

TEST(MeetingSettingsModel, AutomaticTranscriptionToggle)
{
    // On when the first flag is set, whatever the rest are; otherwise all three remaining flags
    // must be true.
    EXPECT_TRUE(MeetingSettingsModel::autoTranscribeEnabled(true, false, false, false));
    EXPECT_TRUE(MeetingSettingsModel::autoTranscribeEnabled(false, true, true, true));
    EXPECT_FALSE(MeetingSettingsModel::autoTranscribeEnabled(false, true, true, false));
    EXPECT_FALSE(MeetingSettingsModel::autoTranscribeEnabled(false, false, true, true));
    EXPECT_FALSE(MeetingSettingsModel::autoTranscribeEnabled(false, true, false, true));
    // The permission button title depends only on its one flag.
    EXPECT_EQ(MeetingSettingsModel::permissionButtonTitle(true), QStringLiteral("音声の権限を確認"));
    EXPECT_EQ(MeetingSettingsModel::permissionButtonTitle(false), QStringLiteral("音声の利用を許可"));
}

TEST(MeetingHeaderModel, StatusEndButtonAndJoin)
{
    MeetingRecord r = record(false);
    struct Case {
        const char *name;
        bool ended;
        std::optional<QUuid> active;
        MeetingCaptureState capture;
        QString status;
        bool endEnabled;
    } const cases[] = {
        {"not captured", false, std::nullopt, MeetingCaptureState::idle, QStringLiteral("会議中 · 文字起こし停止中"), true},
        {"another captured", false, uuid(9), MeetingCaptureState::recording, QStringLiteral("会議中 · 文字起こし停止中"), true},
        {"this starting", false, uuid(1), MeetingCaptureState::starting, QStringLiteral("音声を準備中"), true},
        {"this recording", false, uuid(1), MeetingCaptureState::recording, QStringLiteral("文字起こし中"), true},
        {"this stopping", false, uuid(1), MeetingCaptureState::stopping, QStringLiteral("停止・保存中"), false},
        {"this idle", false, uuid(1), MeetingCaptureState::idle, QStringLiteral("停止中"), true},
        {"ended while another records", true, uuid(9), MeetingCaptureState::recording, QStringLiteral("会議終了"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One record is reused and only meetingInProgress changes per case; the End button shows
        // exactly while the meeting is in progress.
        r.meetingInProgress = !c.ended;
        MeetingPageState state;
        state.activeID = c.active;
        state.captureState = c.capture;
        const auto model = MeetingHeaderModel::make(r, state);
        // The capture status text applies only when activeID is this record; another record's
        // capture leaves the in-progress or ended text.
        EXPECT_EQ(model.statusText, c.status);
        EXPECT_EQ(model.showsEndButton, !c.ended);
        // End is disabled only while this record's capture is stopping.
        EXPECT_EQ(model.endEnabled, c.endEnabled);
    }

    struct Link {
        const char *name;
        std::optional<QUrl> url;
        bool shown;
    } const links[] = {
        {"none", std::nullopt, false},
        {"http", QUrl(QStringLiteral("http://meet.example.com/a")), false},
        {"with user", QUrl(QStringLiteral("https://u:p@meet.example.com/a")), false},
        {"https", QUrl(QStringLiteral("https://meet.example.com/a")), true},
    };
    // Join is shown only for an https URL without user info; plain http and an https URL with
    // credentials are refused.
    for (const Link &c : links) {
        SCOPED_TRACE(c.name);
        r.url = c.url;
        EXPECT_EQ(MeetingHeaderModel::make(r, {}).showsJoin, c.shown);
    }

    MeetingRecord standalone = r;
    // A record whose occurrenceKey is the upper-case text of its own event id counts as
    // standalone.
    standalone.occurrenceKey = UuidText::upper(standalone.eventID);
    EXPECT_TRUE(MeetingHeaderModel::make(standalone, {}).isStandalone);
    EXPECT_FALSE(MeetingHeaderModel::make(r, {}).isStandalone);
    MeetingPageState ending;
    // Being in endingIDs disables End even with no capture running.
    ending.endingIDs = {uuid(1)};
    EXPECT_FALSE(MeetingHeaderModel::make(r, ending).endEnabled);
}

TEST(MeetingHeaderModel, TranscriptionButton)
{
    using T = MeetingHeaderModel::Transcription;
    const MeetingRecord r = record(false);
    struct Case {
        const char *name;
        std::function<void(MeetingPageState &)> change;
        T kind;
        QString label;
        bool enabled;
    } const cases[] = {
        {"no speech-to-text", [](MeetingPageState &) {}, T::configure, QStringLiteral("文字起こしを設定"), true},
        {"no permissions", [](MeetingPageState &s) { s.canTranscribe = true; }, T::permissions,
         QStringLiteral("音声を設定"), true},
        {"ready",
         [](MeetingPageState &s) {
             s.canTranscribe = true;
             s.hasPermissions = true;
         },
         T::start, QStringLiteral("文字起こしを開始"), true},
        {"asking for access", [](MeetingPageState &s) { s.isRequestingPermissions = true; }, T::configure,
         QStringLiteral("文字起こしを設定"), false},
        {"history not loaded", [](MeetingPageState &s) { s.historyLoaded = false; }, T::configure,
         QStringLiteral("文字起こしを設定"), false},
        {"being ended", [](MeetingPageState &s) { s.endingIDs = {uuid(1)}; }, T::configure,
         QStringLiteral("文字起こしを設定"), false},
        {"another meeting records",
         [](MeetingPageState &s) {
             s.activeID = uuid(9);
             s.captureState = MeetingCaptureState::recording;
         },
         T::none, QString(), false},
        {"this meeting records",
         [](MeetingPageState &s) {
             s.activeID = uuid(1);
             s.captureState = MeetingCaptureState::recording;
         },
         T::pause, QStringLiteral("文字起こしを一時停止"), true},
        {"this meeting stops",
         [](MeetingPageState &s) {
             s.activeID = uuid(1);
             s.captureState = MeetingCaptureState::stopping;
         },
         T::pause, QStringLiteral("文字起こしを一時停止"), false},
    };
    // Every case starts from historyLoaded = true, so the history-not-loaded case is the only one
    // that clears it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeetingPageState state;
        state.historyLoaded = true;
        c.change(state);
        const auto model = MeetingHeaderModel::make(r, state);
        EXPECT_EQ(model.transcription, c.kind);
        EXPECT_EQ(model.transcriptionLabel, c.label);
        // The enabled flag is checked only when a button kind is expected; for none it is ignored.
        if (c.kind != T::none) {
            EXPECT_EQ(model.transcriptionEnabled, c.enabled);
        }
    }
    using A = MeetingHeaderModel::StartAction;
    // Settings are opened when transcription is not set up, permissions are asked for when they
    // are missing, and start is chosen only when both are present.
    EXPECT_EQ(MeetingHeaderModel::startAction(false, true), A::openSettings);
    EXPECT_EQ(MeetingHeaderModel::startAction(true, false), A::requestPermissions);
    EXPECT_EQ(MeetingHeaderModel::startAction(true, true), A::start);
    // Toggling the open name closes the strip (empty), while another name switches to it.
    EXPECT_EQ(MeetingHeaderModel::toggledAuxiliary(QString(), QStringLiteral("transcript")), QStringLiteral("transcript"));
    EXPECT_EQ(MeetingHeaderModel::toggledAuxiliary(QStringLiteral("transcript"), QStringLiteral("transcript")), QString());
    EXPECT_EQ(MeetingHeaderModel::toggledAuxiliary(QStringLiteral("transcript"), QStringLiteral("chat")), QStringLiteral("chat"));
}

TEST(MeetingMainContentModel, WhatTheRegionShows)
{
    const auto ended = [] {
        MeetingRecord r = record(false);
        r.meetingInProgress = false;
        r.notes = QStringLiteral("メモ");
        return r;
    };
    MeetingSummary summary;
    summary.generatedAt = Date(700004000);

    MeetingRecord inProgress = record(false);
    inProgress.meetingInProgress = true;
    inProgress.summaryError = QStringLiteral("生成できませんでした。");
    // An in-progress meeting shows no header and no minutes, yet its summary error is still passed
    // through.
    auto model = MeetingMainContentModel::make(inProgress, std::nullopt, false);
    EXPECT_FALSE(model.showsHeader);
    EXPECT_EQ(model.error, QStringLiteral("生成できませんでした。"));
    EXPECT_FALSE(model.showsMinutes);

    MeetingRecord r = ended();
    model = MeetingMainContentModel::make(r, std::nullopt, false);
    EXPECT_TRUE(model.showsHeader);
    EXPECT_EQ(model.title, QStringLiteral("会議中のAIサポート"));
    EXPECT_EQ(model.generateLabel, QStringLiteral("議事録を生成"));
    EXPECT_TRUE(model.generateEnabled);
    EXPECT_FALSE(model.showsHistoryButton);
    EXPECT_EQ(model.caption, QStringLiteral("会議が終了しました。メモと文字起こしから議事録を生成できます。"));
    // Captured: disabled even though ended.
    EXPECT_FALSE(MeetingMainContentModel::make(r, uuid(1), false).generateEnabled);

    MeetingRecord blanks = ended();
    blanks.notes = QStringLiteral("   ");
    // Notes of spaces still enable generation, while empty notes on this record do not.
    EXPECT_TRUE(MeetingMainContentModel::make(blanks, std::nullopt, false).generateEnabled);
    blanks.notes.clear();
    EXPECT_FALSE(MeetingMainContentModel::make(blanks, std::nullopt, false).generateEnabled);

    MeetingRecord generating = ended();
    generating.summaryRequest = MeetingSummaryRequest {};
    model = MeetingMainContentModel::make(generating, std::nullopt, false);
    // A pending request marks the region as generating and swaps in a caption about showing the
    // last support.
    EXPECT_TRUE(model.generating);
    EXPECT_EQ(model.caption,
              QStringLiteral("生成が完了するまで、最後のAIサポートを表示しています。メモは引き続き編集できます。"));

    MeetingRecord withMinutes = ended();
    withMinutes.summary = summary;
    model = MeetingMainContentModel::make(withMinutes, std::nullopt, false);
    EXPECT_TRUE(model.showsMinutes);
    EXPECT_EQ(model.title, QStringLiteral("議事録"));
    EXPECT_EQ(model.historyButtonLabel, QStringLiteral("会議中の履歴"));
    EXPECT_EQ(model.generateLabel, QStringLiteral("再生成"));
    EXPECT_FALSE(model.caption);
    // With the third argument true, the history replaces the minutes and the button label changes
    // to a back-to-minutes text.
    model = MeetingMainContentModel::make(withMinutes, std::nullopt, true);
    EXPECT_FALSE(model.showsMinutes);
    EXPECT_EQ(model.title, QStringLiteral("会議中のAIサポート"));
    EXPECT_EQ(model.historyButtonLabel, QStringLiteral("議事録に戻る"));

    // Confirmation is needed only once the summary has been edited.
    EXPECT_FALSE(MeetingMainContentModel::needsConfirmation(withMinutes));
    withMinutes.summary->isEdited = true;
    EXPECT_TRUE(MeetingMainContentModel::needsConfirmation(withMinutes));
}

} // namespace
