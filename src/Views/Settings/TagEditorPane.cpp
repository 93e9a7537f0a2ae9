/*
 * Builds the form for one tag and keeps a private draft tag that the controls mirror. Every user
 * change goes through edit, which copies m_draft with one field changed, stores it, calls refresh
 * to bring all controls in line, and emits draftEdited with the whole tag. setDraft replaces the
 * draft from the owner and also calls refresh. The name field, swatches and check boxes listen to
 * signals fired only by user action, and the stepper's signal is blocked while refresh sets it, so
 * those writes don't loop back into edit. Save, delete and move are only emitted as requests.
 */
#include "Views/Settings/TagEditorPane.h"

#include "Support/Theme.h"
#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/SymbolIcon.h"
#include "Views/Settings/TagEditorModel.h"
#include "Views/Settings/TagRuleEditorView.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The swatch diameter in pixels; the check mark and the focus ring are drawn inside this box.
constexpr int kSwatchSize = 22;

// A filled circle in a palette colour, with a white check mark while it is the draft's colour.
class ColorSwatch final : public QAbstractButton {
public:
    // The colour text becomes part of both the accessible name and the object name, e.g.
    // swatch-#5B5BD6.
    ColorSwatch(const QString &colorHex, QWidget *parent)
        : QAbstractButton(parent)
        , m_colorHex(colorHex)
    {
        setFixedSize(kSwatchSize, kSwatchSize);
        setCursor(Qt::PointingHandCursor);
        // Tab focus only, so clicking a swatch does not take the focus from the name field.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("タグの色 ") + colorHex);
        setObjectName(QStringLiteral("swatch-") + colorHex);
    }

    const QString &colorHex() const { return m_colorHex; }

    void setSelected(bool selected)
    {
        // Skips the repaint and the description change when the state is unchanged, since refresh
        // calls this for every swatch each time.
        if (m_selected == selected)
            return;
        m_selected = selected;
        setAccessibleDescription(selected ? QStringLiteral("選択中") : QString());
        update();
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color::fromHex(m_colorHex));
        // Insetting by half a pixel keeps the antialiased edge inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The check mark fills the central 10×10 area: 22 minus 6 on each side.
        if (m_selected)
            SymbolIcon::make(QStringLiteral("checkmark"), Qt::white).paint(&painter, rect().adjusted(6, 6, -6, -6));
        // The focus ring is drawn in the highlight colour, 1 pixel inside the edge, over the fill.
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    QString m_colorHex;
    bool m_selected = false;
};

// Minutes shown as whole hours per week ("5時間 / 週"), stepping by an hour.
class TargetSpinBox final : public QSpinBox {
public:
    // A range of 60–2400 minutes in steps of 60, so the arrows move an hour at a time between 1
    // and 40 hours.
    explicit TargetSpinBox(QWidget *parent)
        : QSpinBox(parent)
    {
        setRange(TagEditorModel::kMinimumTarget, TagEditorModel::kMaximumTarget);
        setSingleStep(TagEditorModel::kTargetStep);
        setAccelerated(true);
    }

protected:
    QString textFromValue(int value) const override { return TagEditorModel::targetStepperLabel(value); }

    // Reads only the leading digits as hours and ignores any trailing text: "5時間 / 週" gives 5 × 60
    // = 300 minutes.
    int valueFromText(const QString &text) const override
    {
        const qsizetype digits = leadingDigits(text);
        return text.left(digits).toInt() * 60;
    }

    // Text with no digits or out of range is Intermediate, not Invalid, so typing can continue but
    // the text is not accepted; "0" gives 0 minutes, below 60, and "41" gives 2460, above 2400.
    QValidator::State validate(QString &text, int &) const override
    {
        const qsizetype digits = leadingDigits(text);
        if (digits == 0)
            return QValidator::Intermediate;
        const int minutes = text.left(digits).toInt() * 60;
        if (minutes < minimum() || minutes > maximum())
            return QValidator::Intermediate;
        return QValidator::Acceptable;
    }

private:
    // Counts characters from the start while isDigit holds, so text that starts with a space gives
    // 0.
    static qsizetype leadingDigits(const QString &text)
    {
        qsizetype count = 0;
        while (count < text.size() && text[count].isDigit())
            ++count;
        return count;
    }
};

// The tool tip and the accessible name are separate arguments, and callers pass a different text
// for each.
QToolButton *iconButton(const QString &symbol, const QString &help, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(SymbolIcon::make(symbol));
    button->setToolTip(help);
    button->setAccessibleName(accessibleName);
    return button;
}

} // namespace

TagEditorPane::TagEditorPane(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tagEditor"));
    // scrollingColumn returns the column layout; its parent widget is the scrolled content that
    // every control below is parented to.
    QVBoxLayout *layout = PaneStyle::scrollingColumn(this, 24, 18, Qt::ScrollBarAsNeeded);
    QWidget *content = layout->parentWidget();

    auto *header = new QHBoxLayout;
    m_title = new QLabel(content);
    m_title->setObjectName(QStringLiteral("tagEditorTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ShellStyle::headline(m_title->font()));
    // An Ignored horizontal policy lets a long tag name be cut off instead of widening the pane.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    m_moveUp = iconButton(QStringLiteral("arrow.up"), QStringLiteral("上へ移動"), QStringLiteral("タグを上へ移動"), content);
    m_moveUp->setObjectName(QStringLiteral("tagMoveUp"));
    connect(m_moveUp, &QToolButton::clicked, this, &TagEditorPane::moveUpRequested);
    header->addWidget(m_moveUp);
    m_moveDown
        = iconButton(QStringLiteral("arrow.down"), QStringLiteral("下へ移動"), QStringLiteral("タグを下へ移動"), content);
    m_moveDown->setObjectName(QStringLiteral("tagMoveDown"));
    connect(m_moveDown, &QToolButton::clicked, this, &TagEditorPane::moveDownRequested);
    header->addWidget(m_moveDown);
    layout->addLayout(header);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(18);
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("tagName"));
    m_name->setPlaceholderText(QStringLiteral("タグ名"));
    m_name->setMinimumWidth(220);
    // textEdited fires only for user typing, not for the setText in refresh, so refreshing the
    // name does not call edit again.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        Tag draft = m_draft;
        draft.name = text;
        edit(std::move(draft));
    });
    form->addRow(PaneStyle::plainLabel(QStringLiteral("名前"), content), m_name);

    auto *swatchRow = new QWidget(content);
    auto *swatchLayout = new QHBoxLayout(swatchRow);
    swatchLayout->setContentsMargins(0, 0, 0, 0);
    swatchLayout->setSpacing(9);
    for (const QString &color : TagEditorModel::palette()) {
        auto *swatch = new ColorSwatch(color, swatchRow);
        // Each lambda captures its own colour by value, so every swatch sets its own colour.
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            Tag draft = m_draft;
            draft.colorHex = color;
            edit(std::move(draft));
        });
        swatchLayout->addWidget(swatch);
        m_swatches.append(swatch);
    }
    swatchLayout->addStretch(1);
    form->addRow(PaneStyle::plainLabel(QStringLiteral("色"), content), swatchRow);
    layout->addLayout(form);

    layout->addWidget(PaneStyle::divider(content));
    m_targetToggle = new QCheckBox(QStringLiteral("週の目標時間を設定"), content);
    m_targetToggle->setObjectName(QStringLiteral("tagTargetToggle"));
    // Uses clicked rather than toggled, so refresh's setChecked does not feed back into edit.
    connect(m_targetToggle, &QCheckBox::clicked, this,
            [this](bool on) { edit(TagEditorModel::settingTargetEnabled(m_draft, on)); });
    layout->addWidget(m_targetToggle);

    m_stepperRow = new QWidget(content);
    auto *stepperLayout = new QHBoxLayout(m_stepperRow);
    stepperLayout->setContentsMargins(20, 0, 0, 0);
    m_stepper = new TargetSpinBox(m_stepperRow);
    m_stepper->setObjectName(QStringLiteral("tagTargetStepper"));
    m_stepper->setAccessibleName(QStringLiteral("週の目標時間"));
    // With keyboard tracking off, typed digits reach valueChanged only when committed, not on each
    // keystroke.
    m_stepper->setKeyboardTracking(false);
    // Room for the widest label with fonts whose Japanese glyphs come from a fallback face.
    m_stepper->setMinimumWidth(m_stepper->sizeHint().width() + 16);
    connect(m_stepper, &QSpinBox::valueChanged, this, [this](int minutes) {
        // Ignores changes while the draft has no target and repeats of the stored value, so only a
        // new target becomes an edit.
        if (!m_draft.weeklyTargetMinutes || *m_draft.weeklyTargetMinutes == minutes)
            return;
        Tag draft = m_draft;
        draft.weeklyTargetMinutes = minutes;
        edit(std::move(draft));
    });
    stepperLayout->addWidget(m_stepper);
    stepperLayout->addStretch(1);
    layout->addWidget(m_stepperRow);

    m_warningToggle = new QCheckBox(QStringLiteral("目標を超えたらレポートで警告"), content);
    m_warningToggle->setObjectName(QStringLiteral("tagWarningToggle"));
    connect(m_warningToggle, &QCheckBox::clicked, this, [this](bool on) {
        Tag draft = m_draft;
        draft.warnsWhenExceeded = on;
        edit(std::move(draft));
    });
    layout->addWidget(m_warningToggle);
    layout->addWidget(PaneStyle::divider(content));

    auto *rulesSection = new QVBoxLayout;
    rulesSection->setSpacing(8);
    QLabel *rulesHeading = PaneStyle::plainLabel(QStringLiteral("自動分類ルール"), content);
    rulesHeading->setFont(PaneStyle::subheadline(rulesHeading->font(), QFont::DemiBold));
    rulesSection->addWidget(rulesHeading);
    m_rules = new TagRuleEditorView(content);
    connect(m_rules, &TagRuleEditorView::rulesEdited, this, [this](const QList<TagRule> &rules) {
        Tag draft = m_draft;
        draft.rules = rules;
        edit(std::move(draft));
    });
    rulesSection->addWidget(m_rules);
    layout->addLayout(rulesSection);

    auto *footer = new QHBoxLayout;
    m_delete = new QPushButton(QStringLiteral("タグを削除"), content);
    m_delete->setObjectName(QStringLiteral("tagDelete"));
    PaneStyle::makeDestructive(m_delete);
    connect(m_delete, &QPushButton::clicked, this, &TagEditorPane::deleteRequested);
    footer->addWidget(m_delete);
    footer->addStretch(1);
    m_save = new QPushButton(QStringLiteral("保存"), content);
    m_save->setObjectName(QStringLiteral("tagSave"));
    ShellStyle::makeProminent(m_save);
    // Emits only while the owner has enabled saving; the Return shortcuts below reach this through
    // click.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_save->isEnabled())
            emit saveRequested();
    });
    footer->addWidget(m_save);
    layout->addLayout(footer);
    layout->addStretch(1);

    // Return saves from anywhere in the form, as the default button of a sheet does.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // Active only while the focus is in this pane or its children, so Return elsewhere in the
        // window does not save.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_save, &QPushButton::click);
    }

    // Brings every control in line with the default draft before any setDraft.
    refresh();
}

TagEditorPane::~TagEditorPane() = default;

void TagEditorPane::setDraft(const Tag &draft, bool isCreating)
{
    // Unchanged input skips refresh, so the owner passing back the pane's own draftEdited value
    // leaves the controls alone.
    if (m_draft == draft && m_isCreating == isCreating)
        return;
    m_draft = draft;
    m_isCreating = isCreating;
    refresh();
}

void TagEditorPane::setCalendars(const QList<CalendarSource> &calendars)
{
    // Passed straight to the rule editor; the draft is not changed.
    m_rules->setCalendars(calendars);
}

void TagEditorPane::setCanSave(bool canSave)
{
    // Sets only the enabled state; the save lambda reads it back before emitting.
    m_save->setEnabled(canSave);
}

void TagEditorPane::setCanMove(bool up, bool down)
{
    m_moveUp->setEnabled(up);
    m_moveDown->setEnabled(down);
}

void TagEditorPane::focusName()
{
    m_name->setFocus(Qt::OtherFocusReason);
}

void TagEditorPane::edit(Tag draft)
{
    // An unchanged draft still refreshes, putting any control back in line, and emits nothing;
    // clicking the swatch already selected ends here.
    if (m_draft == draft) {
        refresh();
        return;
    }
    m_draft = std::move(draft);
    // Refresh runs before the signal, so the controls already show the new draft when the owner
    // reacts; if the owner calls setDraft with this same draft, setDraft returns early.
    refresh();
    emit draftEdited(m_draft);
}

void TagEditorPane::refresh()
{
    m_title->setText(TagEditorModel::title(m_draft, m_isCreating));
    // While creating, the pane hides moving and deleting and offers them only for an existing tag.
    m_moveUp->setVisible(!m_isCreating);
    m_moveDown->setVisible(!m_isCreating);
    m_delete->setVisible(!m_isCreating);
    // Writing only when the text differs keeps the cursor and selection while the user types.
    if (m_name->text() != m_draft.name)
        m_name->setText(m_draft.name);
    for (QAbstractButton *button : std::as_const(m_swatches)) {
        // The constructor fills m_swatches only with ColorSwatch objects, so the cast matches.
        auto *swatch = static_cast<ColorSwatch *>(button);
        swatch->setSelected(TagEditorModel::isSwatchSelected(m_draft, swatch->colorHex()));
    }
    const bool hasTarget = m_draft.weeklyTargetMinutes.has_value();
    m_targetToggle->setChecked(hasTarget);
    m_stepperRow->setVisible(hasTarget);
    // The stepper clamps to its range: a stored 3000 shows as 40時間 (2400), while the draft keeps
    // 3000.
    if (hasTarget && m_stepper->value() != *m_draft.weeklyTargetMinutes) {
        // Showing the value writes nothing back: a stored value outside the range stays in the draft.
        const QSignalBlocker blocker(m_stepper);
        m_stepper->setValue(*m_draft.weeklyTargetMinutes);
    }
    m_warningToggle->setChecked(m_draft.warnsWhenExceeded);
    // Without a target the warning toggle stays visible but disabled, so the warning can change
    // only while a target exists.
    m_warningToggle->setEnabled(hasTarget);
    // The rules are handed to the rule editor on every refresh, including refreshes caused by
    // other fields.
    m_rules->setRules(m_draft.rules);
}
