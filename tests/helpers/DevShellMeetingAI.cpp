/*
 * Scripted devshell actions for the meeting AI screens, run once a timer lets the main window show
 * its pages. The guide editor path needs the guides pane to be already inside the main window; it
 * opens one guide and can send a consultation, then open the review when a proposal returns. The
 * panels path saves a seeded meeting through the controller's repository, reloads it, and opens a
 * separate window whose support and chat views follow the controller. `g_meetingWindow` ties that
 * window to `frontWindow`, which picks what a screenshot captures.
 */
#include "DevShellMeetingAI.h"
#include "TestSupport.h"

#include "App/VevuraDezozerod.h"
#include "Models/MeetingChatTurn.h"
#include "Models/MeetingRecord.h"
#include "Models/MeetingSupportInput.h"
#include "Services/MeetingRepository.h"
#include "Stores/MeetingController.h"
#include "Stores/MeetingGuideStore.h"
#include "Stores/MeetingSupportController.h"
#include "Stores/SceneState.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingChatView.h"
#include "Views/Meeting/MeetingPanelActions.h"
#include "Views/Meeting/MeetingSupportView.h"
#include "Views/Settings/MeetingGuideEditor.h"
#include "Views/Settings/MeetingGuideEditorModel.h"
#include "Views/Settings/MeetingGuidesView.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace DevShellMeetingAI {
namespace {

const QCommandLineOption kGuideEditor(QStringLiteral("guide-editor"),
                                      QStringLiteral("Open the guide editor (with --settings meetingGuides): \"new\" or "
                                                     "the number of a guide in the list, from 1."),
                                      QStringLiteral("which"));
const QCommandLineOption kConsult(QStringLiteral("consult"),
                                  QStringLiteral("Send this consultation line in the open guide editor."),
                                  QStringLiteral("text"));
const QCommandLineOption kReview(QStringLiteral("review"),
                                 QStringLiteral("Open the review of the AI's proposal once the consultation is answered."));
const QCommandLineOption kPanels(QStringLiteral("meeting-panels"),
                                 QStringLiteral("Add a seeded meeting to the meeting notes and open a window with its "
                                                "support and chat panels, wired to the meeting controller; its support "
                                                "update asks the fake cloud at once."));

// Turns null once the window closes and deletes itself, so frontWindow falls back to the main
// window or a dialog.
QPointer<QWidget> g_meetingWindow;

MeetingSegment line(int n, const QString &text)
{
    return MeetingSegment{QUuid::createUuid(), MeetingAudioSource::mixed, Date::now().addingTimeInterval(-600 + n * 40),
                          text, true};
}

// A meeting from 15 minutes ago to 45 minutes ahead. Each chat turn is copied from the previous
// one, so all three share notes, segments and creation time. They differ in id, question and
// outcome: answered, failed, and waiting with neither answer nor error.
MeetingRecord seededMeeting(const MeetingGuide &guide)
{
    MeetingRecord r;
    r.id = QUuid::createUuid();
    r.occurrenceKey = QStringLiteral("devshell");
    r.eventID = QUuid::createUuid();
    r.title = QStringLiteral("株式会社ミナトロジ 初回面談");
    r.start = Date::now().addingTimeInterval(-900);
    r.end = Date::now().addingTimeInterval(2700);
    r.notes = QStringLiteral("物流倉庫の在庫管理SaaS。\n導入企業 12 社、月次解約率は 1% 未満とのこと。");
    r.segments = {
        line(1, QStringLiteral("本日はお時間いただきありがとうございます。まず事業の概要からお願いします。")),
        line(2, QStringLiteral("中小の物流倉庫向けに在庫管理のSaaSを提供しています。顧客と課題で言うと、紙とExcelで棚卸しをしている現場が多いです。")),
        line(3, QStringLiteral("ビジネスモデルは倉庫ごとの月額課金で、初期費用はいただいていません。")),
        line(4, QStringLiteral("現在は12社に導入いただいていて、解約はまだ1社だけです。")),
        line(5, QStringLiteral("チームは創業者2名とエンジニア4名の6名体制です。")),
        line(6, QStringLiteral("競合についてはどのように見ていますか？")),
    };
    r.support = MeetingSupportState::fresh(guide);
    MeetingChatTurn answered;
    answered.id = QUuid::createUuid();
    answered.request.question = QStringLiteral("ここまでの要点を3つにまとめて");
    answered.request.notes = r.notes;
    answered.request.segments = r.segments;
    // One answer holds markdown, a link and an HTML tag, and cites the notes and the second
    // utterance by its brace-less id.
    answered.answer = MeetingSummary::Item{
        QStringLiteral("**要点**\n\n1. 中小の物流倉庫向け在庫管理SaaS（月額課金）\n2. 導入 12 社、解約は 1 社のみ\n"
                       "3. 創業者 2 名とエンジニア 4 名\n\n詳しくは [会社概要](https://example.com/about) を参照。"
                       "<b>タグ</b>は文字のまま表示されます。"),
        {QStringLiteral("notes"), r.segments[1].id.toString(QUuid::WithoutBraces)}};
    answered.createdAt = Date::now().addingTimeInterval(-300);
    MeetingChatTurn failed = answered;
    failed.id = QUuid::createUuid();
    failed.request.question = QStringLiteral("競合との違いは？");
    failed.answer.reset();
    failed.error = QStringLiteral("回答を取得できませんでした。再試行してください。");
    MeetingChatTurn waiting = failed;
    waiting.id = QUuid::createUuid();
    waiting.request.question = QStringLiteral("次回までの宿題を整理して");
    waiting.error.reset();
    r.chat = QList<MeetingChatTurn>{answered, failed, waiting};
    return r;
}

// The two panels over a seeded meeting of the workspace's meeting controller, wired as the
// meetings page wires them.
void openMeetingWindow(VevuraDezozerod &workspace, QWidget *mainWindow)
{
    MeetingController &meetings = workspace.meetings();
    // QList::value(0) yields a default-constructed guide when the workspace has none.
    const MeetingRecord seeded = seededMeeting(workspace.guides().guides().value(0));
    const QUuid id = seeded.id;
    // Saved, then read back through reloadHistory, blocking on the load so the record exists
    // before the views bind. An unknown id prints the load error, or empty text, and opens no
    // window.
    meetings.repository().save(seeded);
    meetings.reloadHistory();
    TestSupport::run(meetings.historyLoading());
    if (!meetings.record(id)) {
        std::fprintf(stderr, "sorvel_devshell: the seeded meeting did not load: %s\n", qPrintable(meetings.errorMessage().value_or(QString())));
        return;
    }
    auto *window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("会議ノート"));
    // Dressed like the window root: the base font and the accent colour.
    window->setFont(SorvelTypography::baseFont());
    QPalette tinted = window->palette();
    tinted.setColor(QPalette::Highlight, ZodaduZodov::accent());
    tinted.setColor(QPalette::Link, ZodaduZodov::accent());
    window->setPalette(tinted);
    window->resize(mainWindow->size());
    auto *layout = new QHBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(window);
    layout->addWidget(splitter);

    // The same actions back the view and start the support update at the end.
    const MeetingSupportView::Actions supportActions = MeetingPanelActions::support(meetings);
    auto *support = new MeetingSupportView(workspace.assistant(), workspace.guides(), workspace.sceneState(),
                                           supportActions, splitter);
    support->setContentsMargins(12, 12, 12, 0);
    auto *chat = new MeetingChatView(MeetingPanelActions::chat(meetings), splitter);
    // A 3:2 split: a 1000-pixel window gives 600 and 400.
    splitter->setSizes({window->width() * 3 / 5, window->width() * 2 / 5});

    const QPointer<MeetingController> controller = &meetings;
    // Skips refreshes once the controller is gone and leaves the views unchanged when the record
    // is missing. Because the window is the connection's context, the connection ends with the
    // window that owns both views.
    const auto refresh = [controller, id, support, chat] {
        if (!controller)
            return;
        if (const MeetingRecord *record = controller->record(id)) {
            support->setRecord(*record);
            chat->setRecord(*record);
        }
    };
    QObject::connect(&meetings, &MeetingController::recordsChanged, window, refresh);
    refresh();
    window->show();
    g_meetingWindow = window;
    // Starts the support update at once. Its result is dropped, and the continuation does not run
    // once the window is gone.
    QCoro::connect(supportActions.updateNow(id), window, [] {});
}

void openGuideEditor(const QCommandLineParser &parser, VevuraDezozerod &workspace, QWidget *mainWindow)
{
    // Found only when the main window already shows the meeting guides settings page.
    auto *pane = mainWindow->findChild<MeetingGuidesView *>();
    if (!pane) {
        std::fprintf(stderr, "sorvel_devshell: --guide-editor needs --settings meetingGuides\n");
        return;
    }
    const QString which = parser.value(kGuideEditor);
    if (which == QLatin1String("new")) {
        pane->createGuide();
    } else {
        // Guides are numbered from 1, so "2" opens guides[1]. Non-numeric text reads as 0, which
        // gives -1 and the error.
        const int index = which.toInt() - 1;
        const QList<MeetingGuide> &guides = workspace.guides().guides();
        if (index < 0 || index >= guides.size()) {
            std::fprintf(stderr, "sorvel_devshell: no guide %s\n", qPrintable(which));
            return;
        }
        pane->edit(guides[index]);
    }
    MeetingGuideEditor *editor = pane->editor();
    // A consultation needs an open editor; without --consult, --review does nothing.
    if (!editor || !parser.isSet(kConsult))
        return;
    // Hooked before send so the first finish is caught; each finish that leaves a proposal opens
    // the review.
    if (parser.isSet(kReview))
        QObject::connect(&editor->model(), &MeetingGuideEditorModel::requestFinished, editor, [editor] {
            if (editor->model().proposal())
                editor->showReview();
        });
    editor->model().setMessage(parser.value(kConsult));
    editor->model().send();
}

} // namespace

void addOptions(QCommandLineParser &parser)
{
    parser.addOptions({kGuideEditor, kConsult, kReview, kPanels});
}

void start(const QCommandLineParser &parser, VevuraDezozerod &workspace, QWidget *mainWindow)
{
    // The parser is captured by reference and must outlive the timer. If the workspace or the main
    // window is gone, the actions are cancelled. The editor opens before the meeting window.
    const QPointer<VevuraDezozerod> guard = &workspace;
    // After the first pass of the event loop the window shows its pages.
    QTimer::singleShot(300, mainWindow, [&parser, guard, mainWindow] {
        if (!guard)
            return;
        if (parser.isSet(kGuideEditor))
            openGuideEditor(parser, *guard, mainWindow);
        if (parser.isSet(kPanels))
            openMeetingWindow(*guard, mainWindow);
    });
}

// Later checks override earlier ones: a visible dialog under the main window beats the meeting
// window, which beats the main window. Among dialogs, the last visible one in findChildren order
// wins.
QWidget *frontWindow(QWidget *mainWindow)
{
    QWidget *front = mainWindow;
    if (g_meetingWindow)
        front = g_meetingWindow;
    const QList<QDialog *> dialogs = mainWindow->findChildren<QDialog *>();
    for (QDialog *dialog : dialogs)
        if (dialog->isVisible())
            front = dialog;
    // A review opened over the editor is the last visible one.
    return front;
}

} // namespace DevShellMeetingAI
