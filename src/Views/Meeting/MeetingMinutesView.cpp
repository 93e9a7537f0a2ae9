/*
 * Shows a record's minutes in a scroll area: a status row with a copy button, the stale notice,
 * one block per section with an editable field and an evidence button per item, and an evidence
 * panel below. setRecord keeps a copy of the record, rebuilds the rows only when a section's
 * length changed and otherwise only updates texts, so the editors, and the cursor in the one being
 * typed into, survive an update. Typing reaches the controller through itemEdited; m_updating
 * keeps text set from a record from being sent back as an edit. The evidence panel is rebuilt from
 * the stored selection whenever a record arrives.
 */
#include "Views/Meeting/MeetingMinutesView.h"

#include "Stores/MeetingController.h"
#include "Support/Theme.h"
#include "Views/Meeting/MeetingMinutesModel.h"
#include "Views/Meeting/MeetingPanelRecord.h"
#include "Views/Parts/MeetingStyle.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using MeetingMinutesModel::Section;

// A borderless, transparent plain-text field whose height follows its text.
QTextEdit *growingField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QTextEdit(parent);
    field->setAcceptRichText(false);
    field->setFrameShape(QFrame::NoFrame);
    field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setPlaceholderText(placeholder);
    field->viewport()->setAutoFillBackground(false);
    field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    field->document()->setDocumentMargin(2);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height is the document height rounded up plus 2 pixels; a document of 37.4 gives 40.
    const auto fit = [field] {
        field->setFixedHeight(int(std::ceil(field->document()->size().height())) + 2);
    };
    // Runs again whenever the layout reports a new document size, as after typing or a width
    // change, so the field grows and shrinks with its text.
    QObject::connect(field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, field, fit);
    // Sets the height for the empty document before any text is set.
    fit();
    return field;
}

QWidget *iconLabel(const QString &symbol, const QString &text, const QFont &font, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel(row);
    // The icon takes the secondary text color of the row's palette, drawn at 14 by 14.
    icon->setPixmap(SymbolIcon::make(symbol, ShellStyle::secondaryText(row->palette())).pixmap(14, 14));
    layout->addWidget(icon);
    auto *label = new QLabel(text, row);
    label->setFont(font);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

} // namespace

MeetingMinutesView::MeetingMinutesView(MeetingController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_calendar(CalendarContext::current())
{
    setObjectName(QStringLiteral("meetingMinutes"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_area = new QScrollArea(this);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setWidgetResizable(true);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_area);
    content->setAutoFillBackground(false);
    // Children inherit this 14-point font unless they set their own.
    content->setFont(SorvelTypography::font(content->font(), 14));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 8, 24);
    m_column->setSpacing(24);

    auto *statusRow = new QHBoxLayout;
    m_status = MeetingStyle::secondaryCaption(QString(), content);
    m_status->setObjectName(QStringLiteral("minutesStatus"));
    statusRow->addWidget(m_status, 1);
    m_copy = new QPushButton(SymbolIcon::make(QStringLiteral("doc.on.doc")), QStringLiteral("コピー"), content);
    m_copy->setObjectName(QStringLiteral("copyMinutes"));
    m_copy->setFlat(true);
    m_copy->setFont(ShellStyle::caption(m_copy->font()));
    statusRow->addWidget(m_copy);
    m_column->addLayout(statusRow);

    m_stale = MeetingStyle::secondaryCaption(QStringLiteral("↻ 生成後に新しいメモ・発言が追加されています。"), content);
    m_stale->setObjectName(QStringLiteral("minutesStale"));
    m_column->addWidget(m_stale);

    m_sections = new QWidget(content);
    auto *sectionsLayout = new QVBoxLayout(m_sections);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(24);
    m_column->addWidget(m_sections);

    m_evidencePanel = new QWidget(content);
    m_evidencePanel->setObjectName(QStringLiteral("summary-evidence"));
    auto *evidenceLayout = new QVBoxLayout(m_evidencePanel);
    evidenceLayout->setContentsMargins(0, 0, 0, 0);
    evidenceLayout->setSpacing(24);
    m_evidencePanel->hide();
    m_column->addWidget(m_evidencePanel);
    m_column->addStretch(1);
    m_area->setWidget(content);
    outer->addWidget(m_area);

    connect(m_copy, &QPushButton::clicked, this, [this] {
        // Copies from the kept record; with no minutes there the button does nothing.
        if (!m_record.summary)
            return;
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_record.summary->plainText());
    });
}

MeetingMinutesView::~MeetingMinutesView() = default;

QList<QTextEdit *> MeetingMinutesView::itemEditors(int section) const
{
    QList<QTextEdit *> out;
    // QList::value returns an empty list for a section index out of range, so such an index gives
    // no editors.
    for (const Row &row : m_rows.value(section))
        out.append(row.editor);
    return out;
}

QList<QPushButton *> MeetingMinutesView::evidenceButtons(int section) const
{
    QList<QPushButton *> out;
    for (const Row &row : m_rows.value(section))
        out.append(row.evidence);
    return out;
}

void MeetingMinutesView::setRecord(const MeetingRecord &record)
{
    // A record without minutes is ignored and the view keeps showing what it had.
    if (!record.summary)
        return;
    m_record = MeetingPanelRecord::kept(record);
    m_status->setText(MeetingMinutesModel::statusText(*record.summary));
    // Staleness is checked against the record passed in, not the kept copy.
    m_stale->setVisible(MeetingMinutesModel::isStale(*record.summary, record, record.transcriptParagraphs()));
    // The shape is the item count per section in kSections order: 3 points, 1 decision and no
    // action give {3, 1, 0}; one added action gives {3, 1, 1} and a rebuild, while edited texts
    // keep the shape and only refresh.
    QList<qsizetype> shape;
    for (Section section : MeetingMinutesModel::kSections)
        shape.append(MeetingMinutesModel::items(*record.summary, section).size());
    if (shape != m_builtShape)
        rebuild();
    else
        refreshTexts();
    // An open panel is rebuilt against the new minutes' source snapshot.
    if (!m_evidence.isEmpty())
        rebuildEvidence();
}

void MeetingMinutesView::showFromTop()
{
    m_area->verticalScrollBar()->setValue(0);
}

void MeetingMinutesView::rebuild()
{
    // Old rows and the recorded shape are dropped together, and the loop refills both, so
    // m_builtShape always describes the rows built.
    MeetingStyle::clearLayout(m_sections->layout());
    m_rows.clear();
    m_builtShape.clear();
    const bool editable = MeetingMinutesModel::isEditable(m_record);
    // Counts sections in kSections order; it is the index into m_rows and what itemEdited maps
    // back to a Section.
    int sectionIndex = 0;
    for (Section section : MeetingMinutesModel::kSections) {
        const QList<MeetingSummary::Item> &items = MeetingMinutesModel::items(*m_record.summary, section);
        m_builtShape.append(items.size());
        auto *block = new QWidget(m_sections);
        auto *blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(12);
        auto *heading = new QLabel(MeetingMinutesModel::heading(section), block);
        heading->setFont(SorvelTypography::font(heading->font(), 15, QFont::DemiBold));
        blockLayout->addWidget(heading);
        // An empty section gets a placeholder line in the secondary color at 70% of its opacity.
        if (items.isEmpty()) {
            QLabel *none = MeetingStyle::secondaryLabel(QStringLiteral("記録なし"), block);
            QColor tertiary = ShellStyle::secondaryText(none->palette());
            tertiary.setAlphaF(tertiary.alphaF() * 0.7);
            SheetParts::setTextColor(none, tertiary);
            blockLayout->addWidget(none);
        }
        QList<Row> rows;
        for (qsizetype i = 0; i < items.size(); ++i) {
            auto *rowWidget = new QWidget(block);
            auto *rowLayout = new QVBoxLayout(rowWidget);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(4);
            Row row;
            row.editor = growingField(MeetingMinutesModel::heading(section), rowWidget);
            // The text is set before textChanged is connected below, so the initial fill is not
            // reported as an edit.
            row.editor->setPlainText(items.at(i).text);
            // While minutes are being generated the fields are read-only; refreshTexts updates
            // this on later records.
            row.editor->setReadOnly(!editable);
            rowLayout->addWidget(row.editor);
            row.evidence = new QPushButton(SymbolIcon::make(QStringLiteral("text.magnifyingglass")),
                                           QStringLiteral("根拠を確認"), rowWidget);
            row.evidence->setObjectName(QStringLiteral("showEvidence"));
            row.evidence->setFlat(true);
            row.evidence->setFont(ShellStyle::caption(row.evidence->font()));
            row.evidence->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            rowLayout->addWidget(row.evidence, 0, Qt::AlignLeft);
            connect(row.editor, &QTextEdit::textChanged, this,
                    [this, sectionIndex, i] { itemEdited(sectionIndex, i); });
            connect(row.evidence, &QPushButton::clicked, this, [this, section, i] {
                // The item as shown.
                const QList<MeetingSummary::Item> &shown = MeetingMinutesModel::items(*m_record.summary, section);
                // The list is read at click time from the kept record, so the row index is checked
                // against its current length.
                if (i < shown.size())
                    setEvidence(MeetingMinutesModel::evidenceSelection(shown.at(i).sources));
            });
            rows.append(row);
            blockLayout->addWidget(rowWidget);
        }
        m_rows.append(rows);
        m_sections->layout()->addWidget(block);
        ++sectionIndex;
    }
}

// Walks only the rows both built and present in the minutes, bounding each section by the shorter
// count.
void MeetingMinutesView::refreshTexts()
{
    const bool editable = MeetingMinutesModel::isEditable(m_record);
    for (int s = 0; s < m_rows.size(); ++s) {
        const QList<MeetingSummary::Item> &items =
            MeetingMinutesModel::items(*m_record.summary, MeetingMinutesModel::kSections[s]);
        for (qsizetype i = 0; i < m_rows.at(s).size() && i < items.size(); ++i) {
            QTextEdit *editor = m_rows.at(s).at(i).editor;
            editor->setReadOnly(!editable);
            // Only an editor whose text differs is reset; the one being typed into already matches
            // and keeps its cursor.
            if (editor->toPlainText() != items.at(i).text) {
                // setPlainText emits textChanged; the flag makes itemEdited drop it.
                m_updating = true;
                editor->setPlainText(items.at(i).text);
                m_updating = false;
            }
        }
    }
}

void MeetingMinutesView::itemEdited(int section, qsizetype row)
{
    if (m_updating || !m_controller)
        return;
    // The record is looked up in the controller's current records, not the kept copy, so the edit
    // applies to the minutes as stored now.
    const QString text = m_rows.at(section).at(row).editor->toPlainText();
    const auto summary = MeetingMinutesModel::editedSummary(m_controller->records(), m_record.id,
                                                            MeetingMinutesModel::kSections[section], row, text);
    // Nothing is stored when the text is unchanged or the record, minutes or row are gone.
    if (summary)
        m_controller->updateSummary(*summary, m_record.id);
}

void MeetingMinutesView::setEvidence(const QStringList &selection)
{
    // Choosing the same selection again neither rebuilds nor scrolls.
    if (selection == m_evidence)
        return;
    m_evidence = selection;
    rebuildEvidence();
    // An empty selection closes the panel without moving the view.
    if (m_evidence.isEmpty())
        return;
    // Once the panel is laid out, bring its heading to the top.
    QTimer::singleShot(0, this, [this] {
        if (!m_evidencePanel->isVisible())
            return;
        // The layouts are activated and the content resized to the height it needs, so the panel's
        // y position is final before the scroll bar is moved to it.
        m_evidencePanel->layout()->activate();
        m_column->activate();
        QWidget *content = m_area->widget();
        content->resize(content->width(), std::max(content->heightForWidth(content->width()),
                                                   content->sizeHint().height()));
        m_area->verticalScrollBar()->setValue(m_evidencePanel->y());
    });
}

void MeetingMinutesView::rebuildEvidence()
{
    QLayout *layout = m_evidencePanel->layout();
    MeetingStyle::clearLayout(layout);
    // The panel is hidden whenever the selection is empty, even if no minutes are kept.
    m_evidencePanel->setVisible(!m_evidence.isEmpty());
    if (m_evidence.isEmpty() || !m_record.summary)
        return;
    layout->addWidget(MeetingStyle::divider(Qt::Horizontal, m_evidencePanel));
    auto *heading = new QWidget(m_evidencePanel);
    auto *headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->addWidget(iconLabel(QStringLiteral("text.quote"), QStringLiteral("生成時の根拠"),
                                       ShellStyle::headline(font()), heading),
                             1);
    auto *close = new QPushButton(QStringLiteral("閉じる"), heading);
    close->setObjectName(QStringLiteral("closeEvidence"));
    close->setFlat(true);
    headingLayout->addWidget(close);
    // Closing clears the selection through setEvidence, which hides and empties the panel.
    connect(close, &QPushButton::clicked, this, [this] { setEvidence({}); });
    layout->addWidget(heading);
    // Each resolved line adds a caption with its label and the line's text, taken from the
    // minutes' source snapshot and the kept calendar.
    for (const MeetingChatModel::Evidence &line :
         MeetingMinutesModel::evidenceLines(m_evidence, *m_record.summary, m_calendar)) {
        layout->addWidget(MeetingStyle::secondaryCaption(line.label, m_evidencePanel));
        layout->addWidget(SheetParts::plainText(line.text, m_evidencePanel, true));
    }
}
