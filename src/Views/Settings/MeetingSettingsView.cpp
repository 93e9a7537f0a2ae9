/*
 * Builds the meeting settings as a scrolling column of group boxes. The check boxes and language
 * menu are seeded from the controller's QSettings using the model's keys and fallbacks, and each
 * user change is written straight back. The signals are connected only after the seeding, so
 * setting the initial values writes nothing. refresh works out all the shown state from the
 * controller (availability panels, language lock, permission button, auto-transcription enablement
 * and error) and is called on controller and cloud-store signals. The navigation buttons only ask
 * the scene state to open another settings section.
 */
#include "Views/Settings/MeetingSettingsView.h"

#include "Platform/UserDefaults.h"
#include "Services/MeetingAssisting.h"
#include "Stores/MeetingController.h"
#include "Stores/SceneState.h"
#include "AI/RIRavedStore.h"
#include "Views/Settings/MeetingSettingsModel.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/PaneGroupBox.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

namespace {

QLabel *availableLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text format keeps the label from being read as rich text.
    label->setText(QStringLiteral("✓ Sorvelアカウントで利用できます"));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// If UserDefaults::boolean gives no value for the key, the fallback is used. For example, with
// nothing stored under kAutoOpenKey, the box starts checked because kAutoOpenDefault is true.
bool flag(const QSettings &defaults, const char *key, bool fallback)
{
    return UserDefaults::boolean(defaults, QLatin1String(key)).value_or(fallback);
}

} // namespace

MeetingSettingsView::MeetingSettingsView(MeetingController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    setObjectName(QStringLiteral("meetingSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new QWidget(area);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(24, 20, 24, 24);
    form->setSpacing(18);
    // This reference is used only to read the initial values here. Later writes look the
    // controller up again through m_controller.
    QSettings &defaults = controller.defaults();

    // AI support.
    auto *support = new PaneGroupBox(QStringLiteral("AIサポート · OpenAI"), content);
    QVBoxLayout *supportLayout = support->contentLayout();
    supportLayout->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("会議ガイド・文字起こし・自分のメモをOpenAIに送信し、Toviで支援します。"), support));
    // The available and unavailable widgets are both built. refresh shows one set and hides the
    // other, depending on whether the assistant is available.
    m_supportAvailable = availableLabel(support);
    supportLayout->addWidget(m_supportAvailable);
    m_supportAvailableText = MeetingStyle::secondaryCaption(
        QStringLiteral("会議の内容をSorvelのクラウド経由でOpenAIに送信します。通信失敗時は前回の結果を保持します。"), support);
    supportLayout->addWidget(m_supportAvailableText);
    m_supportUnavailable = new QWidget(support);
    auto *supportMissing = new QVBoxLayout(m_supportUnavailable);
    supportMissing->setContentsMargins(0, 0, 0, 0);
    supportMissing->addWidget(
        MeetingStyle::secondaryCaption(QStringLiteral("AIサポートを利用できません。Sorvelの接続状態を確認してください。"), m_supportUnavailable));
    auto *supportConnect = new QPushButton(QStringLiteral("接続設定を開く"), m_supportUnavailable);
    supportConnect->setObjectName(QStringLiteral("openCloudSettingsForSupport"));
    supportMissing->addWidget(supportConnect, 0, Qt::AlignLeft);
    supportLayout->addWidget(m_supportUnavailable);
    auto *guides = new QPushButton(QStringLiteral("会議ガイドを管理"), support);
    guides->setObjectName(QStringLiteral("manageGuides"));
    supportLayout->addWidget(guides, 0, Qt::AlignLeft);
    form->addWidget(support);

    // Meeting start.
    auto *start = new PaneGroupBox(QStringLiteral("会議の開始"), content);
    m_autoOpen = new QCheckBox(QStringLiteral("予定の開始時刻に会議ノートを開く"), start);
    m_autoOpen->setObjectName(QStringLiteral("meetingAutoOpen"));
    m_autoOpen->setChecked(flag(defaults, MeetingSettingsModel::kAutoOpenKey, MeetingSettingsModel::kAutoOpenDefault));
    start->contentLayout()->addWidget(m_autoOpen);
    start->contentLayout()->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("表示中のカレンダーにある会議URL付き予定が対象です。ウィンドウを閉じても監視を続けます。"
                       "Sorvelを終了した場合やMacのスリープ中は動作しません。"),
        start));
    form->addWidget(start);

    // Minutes after the meeting.
    auto *minutes = new PaneGroupBox(QStringLiteral("会議後の議事録"), content);
    m_autoSummary = new QCheckBox(QStringLiteral("会議を終了したら議事録を生成"), minutes);
    m_autoSummary->setObjectName(QStringLiteral("meetingAutoSummary"));
    m_autoSummary->setChecked(
        flag(defaults, MeetingSettingsModel::kAutoSummaryKey, MeetingSettingsModel::kAutoSummaryDefault));
    minutes->contentLayout()->addWidget(m_autoSummary);
    minutes->contentLayout()->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("RI Ravedに接続済みの場合、会議名・メモ・文字起こしを送信して要点・決定事項・アクションを整理します。"
                       "生成用の入力はサーバーで処理完了後に削除され、生成結果はクラウドにも保存されます。"
                       "元の会議記録はこのMacに残ります。"),
        minutes));
    auto *cloud = new QPushButton(QStringLiteral("RI Ravedを設定"), minutes);
    cloud->setObjectName(QStringLiteral("openCloudSettings"));
    minutes->contentLayout()->addWidget(cloud, 0, Qt::AlignLeft);
    form->addWidget(minutes);

    // Transcription.
    auto *transcription = new PaneGroupBox(QStringLiteral("文字起こし · Deepgram"), content);
    QVBoxLayout *transcriptionLayout = transcription->contentLayout();
    transcriptionLayout->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("PC音声とマイク音声をDeepgramに送信して認識します。インターネット接続が必要です。Sorvelは音声ファイルを保存しません。"),
        transcription));
    // This uses the same pair pattern as AI support, switched by canTranscribe.
    m_transcriptionAvailable = availableLabel(transcription);
    transcriptionLayout->addWidget(m_transcriptionAvailable);
    m_transcriptionUnavailable = new QWidget(transcription);
    auto *transcriptionMissing = new QVBoxLayout(m_transcriptionUnavailable);
    transcriptionMissing->setContentsMargins(0, 0, 0, 0);
    transcriptionMissing->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("文字起こしを利用できません。Sorvelの接続状態を確認してください。"), m_transcriptionUnavailable));
    auto *transcriptionConnect = new QPushButton(QStringLiteral("接続設定を開く"), m_transcriptionUnavailable);
    transcriptionConnect->setObjectName(QStringLiteral("openCloudSettingsForTranscription"));
    transcriptionMissing->addWidget(transcriptionConnect, 0, Qt::AlignLeft);
    transcriptionLayout->addWidget(m_transcriptionUnavailable);
    auto *languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel(QStringLiteral("認識する言語"), transcription));
    m_language = new QComboBox(transcription);
    m_language->setObjectName(QStringLiteral("meetingLanguage"));
    m_language->setAccessibleName(QStringLiteral("認識する言語"));
    // Each item's data is the stored value, and the display name is only shown in the menu.
    for (const auto &[name, value] : MeetingSettingsModel::languages())
        m_language->addItem(name, value);
    const QString language = UserDefaults::text(defaults, QLatin1String(MeetingSettingsModel::kLanguageKey))
                                 .value_or(MeetingSettingsModel::defaultLanguage());
    // findData returns -1 for a value that is not in the list, and max turns that into the first
    // item. For example, a stored "fr-FR" shows the first language without rewriting the setting.
    m_language->setCurrentIndex(std::max(0, m_language->findData(language)));
    languageRow->addWidget(m_language);
    languageRow->addStretch(1);
    transcriptionLayout->addLayout(languageRow);
    // The button has no text yet; refresh sets its title from the permission state.
    m_permission = new QPushButton(transcription);
    m_permission->setObjectName(QStringLiteral("audioPermission"));
    transcriptionLayout->addWidget(m_permission, 0, Qt::AlignLeft);
    m_autoTranscribe = new QCheckBox(QStringLiteral("会議ノートを自動表示したら文字起こしを開始"), transcription);
    m_autoTranscribe->setObjectName(QStringLiteral("meetingAutoTranscribe"));
    m_autoTranscribe->setChecked(
        flag(defaults, MeetingSettingsModel::kAutoTranscribeKey, MeetingSettingsModel::kAutoTranscribeDefault));
    transcriptionLayout->addWidget(m_autoTranscribe);
    transcriptionLayout->addWidget(MeetingStyle::secondaryCaption(
        QStringLiteral("有効にすると、会議への参加前でもPC音声とマイクの取得を開始します。予定の終了時刻を過ぎても収録を続けます。"
                       "停止ボタン・スリープ・アプリ終了で停止します。PC音声には会議以外の再生音も含まれるため、"
                       "不要な再生を止めてください。ヘッドホンを使うとマイクへの音の回り込みを減らせます。"),
        transcription));
    // The label starts empty and its visibility is set by refresh.
    m_error = SheetParts::plainText(QString(), transcription);
    m_error->setObjectName(QStringLiteral("meetingSettingsError"));
    SheetParts::setTextColor(m_error, ShellStyle::orange());
    transcriptionLayout->addWidget(m_error);
    form->addWidget(transcription);

    auto *open = new PaneGroupBox(QString(), content);
    auto *openNotes = new QPushButton(QStringLiteral("会議ノートを開く"), open);
    openNotes->setObjectName(QStringLiteral("openMeetingNotes"));
    open->contentLayout()->addWidget(openNotes, 0, Qt::AlignLeft);
    form->addWidget(open);
    form->addStretch(1);
    area->setWidget(content);
    outer->addWidget(area);

    // Every write goes through m_controller, so a change made after the controller is gone is
    // dropped.
    const auto store = [this](const char *key, const QVariant &value) {
        if (m_controller)
            m_controller->defaults().setValue(QLatin1String(key), value);
    };
    // Auto-open takes part in the auto-transcription rule, so refresh runs after the write to
    // update that box.
    connect(m_autoOpen, &QCheckBox::toggled, this, [this, store](bool on) {
        store(MeetingSettingsModel::kAutoOpenKey, on);
        refresh();
    });
    // The rule reads this box's own state too. Unchecking it can disable it until the other
    // conditions hold.
    connect(m_autoTranscribe, &QCheckBox::toggled, this, [this, store](bool on) {
        store(MeetingSettingsModel::kAutoTranscribeKey, on);
        refresh();
    });
    // No refresh is needed because nothing else on the pane depends on the summary flag.
    connect(m_autoSummary, &QCheckBox::toggled, this,
            [store](bool on) { store(MeetingSettingsModel::kAutoSummaryKey, on); });
    // activated fires only for user choices, unlike currentIndexChanged. The setCurrentIndex above
    // therefore never writes the fallback back to the settings.
    connect(m_language, &QComboBox::activated, this, [this, store](int index) {
        store(MeetingSettingsModel::kLanguageKey, m_language->itemData(index));
    });
    connect(m_permission, &QPushButton::clicked, this, [this] {
        if (m_controller)
            QCoro::connect(m_controller->requestPermissions(), m_controller.data(), [] {});
    });
    // All three connection buttons lead to the same cloud settings section.
    connect(supportConnect, &QPushButton::clicked, this, [this] { openSection(int(SettingsSection::riRaved)); });
    connect(transcriptionConnect, &QPushButton::clicked, this, [this] { openSection(int(SettingsSection::riRaved)); });
    connect(cloud, &QPushButton::clicked, this, [this] { openSection(int(SettingsSection::riRaved)); });
    connect(guides, &QPushButton::clicked, this, [this] { openSection(int(SettingsSection::meetingGuides)); });
    connect(openNotes, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->showMeetings();
    });

    // Each of these controller signals changes something refresh shows, so one slot serves all
    // four.
    for (auto signal : {&MeetingController::captureStateChanged, &MeetingController::hasPermissionsChanged,
                        &MeetingController::isRequestingPermissionsChanged, &MeetingController::errorMessageChanged})
        connect(&controller, signal, this, &MeetingSettingsView::refresh);
    // The controller may have no cloud store. In that case only the controller signals drive
    // refresh.
    if (RIRavedStore *cloudStore = controller.riRaved()) {
        connect(cloudStore, &RIRavedStore::sessionChanged, this, &MeetingSettingsView::refresh);
        connect(cloudStore, &RIRavedStore::connectionIDChanged, this, &MeetingSettingsView::refresh);
    }
    // One call at the end sets the first visible state, including the permission button's text.
    refresh();
}

MeetingSettingsView::~MeetingSettingsView() = default;

// The section travels as an int and is cast back here.
void MeetingSettingsView::openSection(int section)
{
    if (m_controller)
        m_controller->sceneState().openSettings(SettingsSection(section));
}

void MeetingSettingsView::refresh()
{
    if (!m_controller)
        return;
    const bool supportAvailable = m_controller->assistant().isAvailable();
    m_supportAvailable->setVisible(supportAvailable);
    m_supportAvailableText->setVisible(supportAvailable);
    m_supportUnavailable->setVisible(!supportAvailable);
    const bool canTranscribe = m_controller->canTranscribe();
    m_transcriptionAvailable->setVisible(canTranscribe);
    m_transcriptionUnavailable->setVisible(!canTranscribe);
    // The language can only be changed while nothing is being captured.
    m_language->setEnabled(m_controller->captureState() == MeetingCaptureState::idle);
    m_permission->setText(MeetingSettingsModel::permissionButtonTitle(m_controller->hasPermissions()));
    m_permission->setEnabled(!m_controller->isRequestingPermissions());
    // The checked state is passed in as well, so a checked box stays enabled and can always be
    // switched off.
    m_autoTranscribe->setEnabled(MeetingSettingsModel::autoTranscribeEnabled(
        m_autoTranscribe->isChecked(), m_controller->hasPermissions(), canTranscribe, m_autoOpen->isChecked()));
    m_error->setVisible(m_controller->errorMessage().has_value());
    m_error->setText(m_controller->errorMessage().value_or(QString()));
}
