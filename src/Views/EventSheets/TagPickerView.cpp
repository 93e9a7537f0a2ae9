/*
 * Builds the tag section: a title, a flow-wrapped set of capsule chips, and a progress block with
 * a header, a bar of 1000 steps and a warning line. The setters store the editor's values and,
 * only when something changed, rebuild the chips, update their selected state or recount the
 * progress. A chip click updates the selection itself and then emits tagChosen. Weekly minutes are
 * counted through m_counter on copies of the events, and each count is tagged with the tag, the
 * week and an events version. The counter's callback stores the result and reruns
 * refreshProgress(), which shows the block only for a count of the selected tag.
 */
#include "Views/EventSheets/TagPickerView.h"

#include "Stores/EventDerivations.h"
#include "Support/ObservedValue.h"
#include "Support/Theme.h"
#include "Views/EventSheets/TagPickerModel.h"
#include "Views/Parts/FlowLayout.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// sizeHint() and paintEvent() share these metrics so the measured chip and the painted chip agree.
// kProgressSteps is the bar's range, which gives the fraction a resolution of one thousandth.
constexpr qreal kChipSpacing = 7;
constexpr int kChipHorizontalInset = 10;
constexpr int kChipVerticalInset = 6;
constexpr int kDotSize = 8;
constexpr int kDotSpacing = 6;
constexpr int kProgressSteps = 1000;

// One capsule chip: a dot in the chip's colour and the title, tinted when selected.
class TagChip final : public QAbstractButton {
public:
    // A chip without a colour is the no-tag chip: it keeps an invalid QColor and is painted with
    // the secondary text colour instead.
    TagChip(const TagPickerModel::Chip &chip, QWidget *parent)
        : QAbstractButton(parent)
        , m_tagID(chip.tagID)
        , m_isNone(!chip.colorHex)
        , m_color(chip.colorHex ? Color::fromHex(*chip.colorHex) : QColor())
    {
        setText(chip.title);
        setAccessibleName(chip.title);
        setFont(ShellStyle::caption(font()));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // m_selected starts false, so an unselected chip returns early here and keeps an empty
        // accessible description.
        setSelected(chip.isSelected);
    }

    const std::optional<QUuid> &tagID() const { return m_tagID; }

    void setSelected(bool selected)
    {
        if (!assignIfChanged(m_selected, selected))
            return;
        setAccessibleDescription(selected ? QStringLiteral("選択中") : QString());
        update();
    }
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Width is the inset on both sides, the dot, the gap and the title's advance. Example: a
        // 40-pixel title gives 20 + 8 + 6 + 40 = 74. Height fits the taller of the text line and
        // the dot.
        const int width = kChipHorizontalInset * 2 + kDotSize + kDotSpacing + metrics.horizontalAdvance(text());
        const int height = kChipVerticalInset * 2 + std::max(metrics.height(), kDotSize);
        return QSize(width, height);
    }

protected:
    // The focus ring is for keyboard users only.
    void focusInEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QAbstractButton::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        m_keyboardFocus = false;
        QAbstractButton::focusOutEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = ShellStyle::secondaryText(palette());
        const QColor chipColor = m_isNone ? secondary : m_color;
        // The half-pixel inset puts the 1-pixel outline on pixel centres. A radius of half the
        // height makes the ends fully round.
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = capsule.height() / 2;

        QColor fill = m_selected ? chipColor : secondary;
        // A selected chip is tinted with its own colour at 0.18 of that colour's alpha; an
        // unselected one uses the secondary colour at 0.09.
        fill.setAlphaF(fill.alphaF() * (m_selected ? 0.18 : 0.09));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, radius, radius);
        if (m_selected) {
            QColor outline = chipColor;
            outline.setAlphaF(outline.alphaF() * 0.8);
            painter.setPen(QPen(outline, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(capsule, radius, radius);
        }
        if (hasFocus() && m_keyboardFocus) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The focus ring sits one pixel inside the outline, with its radius reduced to match.
            painter.drawRoundedRect(capsule.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }

        const qreal dotY = (height() - kDotSize) / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(chipColor);
        painter.drawEllipse(QRectF(kChipHorizontalInset, dotY, kDotSize, kDotSize));

        painter.setPen(palette().color(QPalette::WindowText));
        // The text starts after the dot and its gap and stops at the right inset, which is the
        // same split sizeHint() measures.
        const QRect textRect(kChipHorizontalInset + kDotSize + kDotSpacing, 0,
                             width() - kChipHorizontalInset * 2 - kDotSize - kDotSpacing, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
    }

private:
    std::optional<QUuid> m_tagID;
    bool m_isNone = false;
    QColor m_color;
    bool m_selected = false;
    bool m_keyboardFocus = false;
};

} // namespace

// Every finished count replaces m_counted, even one for another tag or week; refreshProgress()
// decides whether it is shown.
TagPickerView::TagPickerView(QWidget *parent, CalendarContext calendar)
    : QWidget(parent)
    , m_calendar(std::move(calendar))
    , m_counter(this, [this](const CountedMinutes &counted) {
        m_counted = counted;
        refreshProgress();
    })
{
    setObjectName(QStringLiteral("tagPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    QLabel *title = PaneStyle::plainLabel(QStringLiteral("タグ"), this);
    title->setFont(ShellStyle::headline(title->font()));
    layout->addWidget(title);

    auto *chips = new QWidget(this);
    chips->setObjectName(QStringLiteral("tagChips"));
    QSizePolicy chipsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    chipsPolicy.setHeightForWidth(true);
    chips->setSizePolicy(chipsPolicy);
    m_flow = new FlowLayout(kChipSpacing, chips);
    layout->addWidget(chips);

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("tagProgress"));
    auto *progressLayout = new QVBoxLayout(m_progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(5);
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    QLabel *caption = PaneStyle::plainLabel(QStringLiteral("今週の進捗"), m_progress);
    caption->setFont(ShellStyle::caption(caption->font()));
    PaneStyle::makeSecondary(caption);
    header->addWidget(caption);
    header->addStretch(1);
    m_progressHeader = PaneStyle::plainLabel(QString(), m_progress);
    m_progressHeader->setObjectName(QStringLiteral("tagProgressHeader"));
    QFont digits = ShellStyle::caption(m_progressHeader->font());
    m_progressHeader->setFont(digits);
    PaneStyle::makeSecondary(m_progressHeader);
    header->addWidget(m_progressHeader);
    progressLayout->addLayout(header);

    m_progressBar = new QProgressBar(m_progress);
    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    progressLayout->addWidget(m_progressBar);

    m_warning = new QWidget(m_progress);
    m_warning->setObjectName(QStringLiteral("tagProgressWarning"));
    auto *warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(4);
    auto *warningIcon = new QLabel(m_warning);
    warningIcon->setPixmap(
        SymbolIcon::make(QStringLiteral("exclamationmark.triangle.fill"), PaneStyle::orange()).pixmap(12, 12));
    warningLayout->addWidget(warningIcon);
    QLabel *warningText = PaneStyle::plainLabel(QStringLiteral("週の目標時間を超えています"), m_warning);
    warningText->setFont(ShellStyle::caption(warningText->font()));
    PaneStyle::setTextColor(warningText, PaneStyle::orange());
    warningLayout->addWidget(warningText);
    warningLayout->addStretch(1);
    progressLayout->addWidget(m_warning);
    layout->addWidget(m_progress);
    layout->addStretch(1);

    // Both run once here, so the no-tag chip exists and the progress block starts hidden before
    // any setter is called.
    rebuildChips();
    refreshProgress();
}

TagPickerView::~TagPickerView() = default;

// An equal tag list neither rebuilds the chips nor recounts.
void TagPickerView::setTags(QList<Tag> tags)
{
    if (!assignIfChanged(m_tags, std::move(tags)))
        return;
    rebuildChips();
    refreshProgress();
}

// Events are not compared. Each call bumps the version, which makes any held count stale, so
// refreshProgress() requests a new count even for an identical list.
void TagPickerView::setEvents(QList<CalendarEvent> events)
{
    m_events = std::move(events);
    ++m_eventsVersion;
    refreshProgress();
}

void TagPickerView::setWeekContaining(Date date)
{
    if (!assignIfChanged(m_weekContaining, date))
        return;
    refreshProgress();
}

// Only the existing chips' selected state changes; the chip widgets are kept, not rebuilt.
void TagPickerView::setSelection(std::optional<QUuid> tagID)
{
    if (!assignIfChanged(m_selection, tagID))
        return;
    refreshSelection();
    refreshProgress();
}

// Reads the chips back from the flow layout in its order, skipping layout items that hold no
// widget.
QList<QWidget *> TagPickerView::chipButtons() const
{
    QList<QWidget *> buttons;
    for (int i = 0; i < m_flow->count(); ++i)
        if (QWidget *widget = m_flow->itemAt(i)->widget())
            buttons.append(widget);
    return buttons;
}

void TagPickerView::rebuildChips()
{
    m_flow->clear();
    for (const TagPickerModel::Chip &chip : TagPickerModel::chips(m_tags, m_selection)) {
        auto *button = new TagChip(chip, m_flow->parentWidget());
        button->setObjectName(chip.tagID ? QStringLiteral("tagChip-") + chip.tagID->toString(QUuid::WithoutBraces)
                                         : QStringLiteral("tagChip-none"));
        const std::optional<QUuid> tagID = chip.tagID;
        // The id is copied into the handler because chip is a loop temporary; the handler compares
        // it with m_selection at click time.
        connect(button, &QAbstractButton::clicked, this, [this, tagID] {
            // A click on the selected chip writes the same value again: chips never toggle off.
            if (assignIfChanged(m_selection, tagID)) {
                refreshSelection();
                refreshProgress();
            }
            emit tagChosen(tagID);
        });
        m_flow->addWidget(button);
    }
    // The chip container uses height-for-width, so its geometry must be recomputed when the set of
    // chips changes.
    m_flow->parentWidget()->updateGeometry();
}

void TagPickerView::refreshSelection()
{
    // The dynamic_cast skips any widget in the layout that is not a TagChip.
    for (QWidget *widget : chipButtons())
        if (auto *chip = dynamic_cast<TagChip *>(widget))
            chip->setSelected(chip->tagID() == m_selection);
}

void TagPickerView::refreshProgress()
{
    // There is no progress block unless the selected tag exists and has a weekly target.
    const std::optional<Tag> tag = TagPickerModel::chosenTagWithTarget(m_tags, m_selection);
    if (!tag) {
        m_progress->setVisible(false);
        return;
    }
    const auto matches = [&](const std::optional<CountedMinutes> &counted) {
        return counted && counted->tagID == tag->id && counted->week == m_weekContaining
            && counted->eventsVersion == m_eventsVersion;
    };
    // A count starts only when neither the held result nor the request in flight matches this tag,
    // week and events version. Example: choosing tag A in week W at version 3 requests (A, W, 3);
    // a refresh before that count finishes matches m_requested and starts nothing.
    if (!matches(m_counted) && !matches(m_requested)) {
        m_requested = CountedMinutes{tag->id, m_weekContaining, m_eventsVersion, 0};
        // The job captures copies of the request, the events and the calendar, so it reads none of
        // the widget's members while it runs.
        m_counter.run([request = *m_requested, events = m_events, calendar = m_calendar]() mutable {
            request.minutes = EventDerivations::weeklyMinutes(request.tagID, request.week, events, calendar);
            return request;
        });
    }
    // While the count of another week or version runs, the tag's last count stays in place.
    if (!m_counted || m_counted->tagID != tag->id) {
        m_progress->setVisible(false);
        return;
    }
    const TagPickerModel::Progress progress = TagPickerModel::progress(*tag, m_counted->minutes);
    m_progress->setVisible(true);
    m_progressHeader->setText(progress.header);
    // Example: a fraction of 0.75 becomes 750 of the 1000 steps; the cast truncates.
    m_progressBar->setValue(static_cast<int>(progress.fraction * kProgressSteps));
    QPalette palette = m_progressBar->palette();
    // The palette is copied, given the tag's colour as its highlight, and set back on the bar as a
    // whole.
    palette.setColor(QPalette::Highlight, Color::fromHex(progress.colorHex));
    m_progressBar->setPalette(palette);
    m_warning->setVisible(progress.isOverTarget);
}
