/*
 * Shows the draft and the proposal side by side, and rebuilds itself from the editor model on
 * every changed signal. The review closes itself as soon as the model's review flag is cleared or
 * the proposal goes away, which is how applying, discarding and "戻る" end it. Every button forwards
 * to the model.
 */
#include "Views/Settings/MeetingGuideProposalReview.h"

#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Settings/MeetingGuideEditorModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One column: its title, then the name in bold and the text below it, selectable.
QWidget *comparison(const QString &title, const QString &name, const QString &text, QWidget *parent)
{
    // Each column has its own scroll area, so long instructions scroll independently on either
    // side.
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *heading = SheetParts::plainText(title, column);
    heading->setFont(ShellStyle::headline(heading->font()));
    layout->addWidget(heading);

    auto *area = new QScrollArea(column);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(area);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(8);
    QLabel *nameLabel = SheetParts::plainText(name, body, true);
    QFont bold = nameLabel->font();
    bold.setBold(true);
    nameLabel->setFont(bold);
    nameLabel->setObjectName(QStringLiteral("comparisonName"));
    bodyLayout->addWidget(nameLabel);
    QLabel *textLabel = SheetParts::plainText(text, body, true);
    textLabel->setObjectName(QStringLiteral("comparisonText"));
    bodyLayout->addWidget(textLabel);
    bodyLayout->addStretch(1);
    area->setWidget(body);
    layout->addWidget(area, 1);
    return column;
}

} // namespace

MeetingGuideProposalReview::MeetingGuideProposalReview(MeetingGuideEditorModel &model, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("meetingGuideProposalReview"));
    ShellStyle::adoptWindowLook(this, parent);
    setWindowTitle(QStringLiteral("AIの変更案"));
    setFixedSize(820, 560);
    setModal(true);
    connect(&model, &MeetingGuideEditorModel::changed, this, &MeetingGuideProposalReview::refresh);
    refresh();
}

MeetingGuideProposalReview::~MeetingGuideProposalReview() = default;

QString MeetingGuideProposalReview::staleText()
{
    return QStringLiteral("提案後に本文が編集されています。編集を守るため、現在の本文でAIにもう一度相談してください。");
}

void MeetingGuideProposalReview::refresh()
{
    // Applying, discarding and "戻る" all clear the flag or the proposal in the model. The next
    // changed signal arrives here and closes the dialog.
    if (!m_model.reviewsProposal() || !m_model.proposal()) {
        accept();
        return;
    }
    // Rebuilt whole: a newer answer can replace the proposal while the review is open.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    delete layout();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);
    QLabel *title = SheetParts::plainText(QStringLiteral("AIの変更案"), this);
    title->setFont(ShellStyle::title2(title->font(), QFont::Bold));
    outer->addWidget(title);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(20);
    // The left column shows the current draft, not the proposal's base. After an edit, the user
    // sees the edited text next to the proposal.
    columns->addWidget(comparison(QStringLiteral("現在の本文"), m_model.draft().name, m_model.draft().instructions, this), 1);
    columns->addWidget(MeetingStyle::divider(Qt::Vertical, this));
    columns->addWidget(
        comparison(QStringLiteral("変更後"), m_model.proposal()->name, m_model.proposal()->instructions, this), 1);
    outer->addLayout(columns, 1);

    m_stale = SheetParts::plainText(staleText(), this);
    m_stale->setObjectName(QStringLiteral("proposalStale"));
    SheetParts::setTextColor(m_stale, ShellStyle::orange());
    // Both this line and the apply button follow proposalIsCurrent() on every rebuild, so the
    // stale state appears or clears as soon as the draft changes.
    m_stale->setVisible(!m_model.proposalIsCurrent());
    outer->addWidget(m_stale);

    auto *buttons = new QHBoxLayout;
    auto *discard = new QPushButton(QStringLiteral("提案を破棄"), this);
    discard->setObjectName(QStringLiteral("discardProposal"));
    connect(discard, &QPushButton::clicked, &m_model, &MeetingGuideEditorModel::discardProposal);
    buttons->addWidget(discard);
    buttons->addStretch(1);
    auto *back = new QPushButton(QStringLiteral("戻る"), this);
    back->setObjectName(QStringLiteral("backFromProposal"));
    // "戻る" clears only the flag. The proposal is kept, so the editor's review button stays visible
    // and the review can be opened again.
    connect(back, &QPushButton::clicked, this, [this] { m_model.setReviewsProposal(false); });
    buttons->addWidget(back);
    m_applyButton = new QPushButton(QStringLiteral("本文に反映"), this);
    m_applyButton->setObjectName(QStringLiteral("applyProposal"));
    ShellStyle::makeProminent(m_applyButton);
    m_applyButton->setEnabled(m_model.proposalIsCurrent());
    connect(m_applyButton, &QPushButton::clicked, &m_model, &MeetingGuideEditorModel::applyProposal);
    buttons->addWidget(m_applyButton);
    outer->addLayout(buttons);
}
