/*
 * Builds a column of checkboxes from CalendarPickerModel's groups and keeps them in step with a
 * selection held elsewhere. setContent rebuilds the rows only when the accounts or calendars
 * differ from the last ones, then refreshSelection copies the selection into the boxes with their
 * signals blocked. A click runs the box's toggled handler, which reads the list through get,
 * applies CalendarPickerModel::toggled and writes it back through set. m_boxes pairs each calendar
 * id with its box for both directions.
 */
#include "Views/EventSheets/CalendarPickerView.h"

#include "Views/Parts/ColorDot.h"

#include "Support/Theme.h"
#include "Views/EventSheets/CalendarPickerModel.h"
#include "Views/Parts/CalendarStyle.h"
#include "Views/Parts/PaneStyle.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Names come from outside: a button would read "&" as the mark of a shortcut key.
QString buttonText(QString name)
{
    // Each doubled & shows as one literal & and marks no shortcut.
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QIcon swatchIcon(const QColor &color)
{
    // 22 device pixels at ratio 2 are 11 logical pixels, matching the 11 by 11 icon size set on
    // the boxes.
    QPixmap pixmap(22, 22);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0, 0, 11, 11), 2, 2);
    return QIcon(pixmap);
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    QLabel *label = PaneStyle::plainLabel(text, parent);
    label->setFont(font);
    return label;
}

} // namespace

CalendarPickerView::CalendarPickerView(Selection selection, QWidget *parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
{
    setObjectName(QStringLiteral("calendarPicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *heading = plainLabel(QStringLiteral("作成先カレンダー"), CalendarStyle::font(font(), CalendarStyle::headline, QFont::Bold), this);
    layout->addWidget(heading);
    auto *rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    layout->addWidget(rows);
}

CalendarPickerView::~CalendarPickerView() = default;

void CalendarPickerView::setContent(const QList<Account> &accounts, const QList<CalendarSource> &calendars)
{
    // m_built forces the first build even when both lists are empty and so equal the stored ones.
    if (!m_built || accounts != m_accounts || calendars != m_calendars) {
        m_accounts = accounts;
        m_calendars = calendars;
        rebuild();
    }
    // Runs on every call, since the selection can change while the lists stay the same.
    refreshSelection();
}

QCheckBox *CalendarPickerView::checkBox(const QUuid &calendarID) const
{
    for (const auto &[id, box] : m_boxes)
        if (id == calendarID)
            return box;
    return nullptr;
}

void CalendarPickerView::refreshSelection()
{
    const QList<QUuid> selection = m_selection.get ? m_selection.get() : QList<QUuid>();
    for (const auto &[id, box] : std::as_const(m_boxes)) {
        // Blocking signals keeps setChecked from running the toggled handler, which would write
        // the selection back through set.
        const QSignalBlocker blocker(box);
        box->setChecked(CalendarPickerModel::isSelected(selection, id));
    }
}

void CalendarPickerView::rebuild()
{
    m_built = true;
    // Cleared first, so checkBox and refreshSelection never reach boxes that are being removed.
    m_boxes.clear();
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // deleteLater frees the widgets once control is back in the event loop, not inside this
        // call.
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    QWidget *owner = m_rows->parentWidget();
    const auto addBox = [this](QCheckBox *box, const QUuid &id) {
        // Each box is named after its calendar id, so it can be found by object name.
        box->setObjectName(QStringLiteral("calendarToggle-") + id.toString(QUuid::WithoutBraces));
        connect(box, &QCheckBox::toggled, this, [this, id](bool checked) {
            // With either function missing, a click changes only the box.
            if (!m_selection.get || !m_selection.set)
                return;
            // The list is read anew at each click, so ids of calendars not shown and changes made
            // elsewhere are kept.
            m_selection.set(CalendarPickerModel::toggled(m_selection.get(), id, checked));
        });
        m_boxes.append({id, box});
    };

    const CalendarPickerModel::Groups groups = CalendarPickerModel::groups(m_accounts, m_calendars);
    for (const CalendarSource &calendar : groups.unassigned) {
        auto *box = new QCheckBox(buttonText(calendar.name), owner);
        addBox(box, calendar.id);
        m_rows->addWidget(box);
    }
    for (const CalendarPickerModel::AccountGroup &group : groups.accounts) {
        auto *section = new QWidget(owner);
        auto *sectionLayout = new QVBoxLayout(section);
        sectionLayout->setContentsMargins(0, 0, 0, 0);
        sectionLayout->setSpacing(6);
        auto *header = new QHBoxLayout;
        header->setSpacing(7);
        header->addWidget(new ColorDot(Color::fromHex(group.account.colorHex), 9, section));
        header->addWidget(plainLabel(group.account.name, CalendarStyle::font(font(), CalendarStyle::subheadline, QFont::Medium), section));
        QLabel *email = plainLabel(group.account.email, CalendarStyle::font(font(), CalendarStyle::caption), section);
        QPalette palette = email->palette();
        palette.setColor(QPalette::WindowText, CalendarStyle::secondary(palette));
        email->setPalette(palette);
        email->setMinimumWidth(0);
        // The email may shrink to any width and takes only leftover room, so a long address does
        // not widen the picker.
        email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        header->addWidget(email, 1);
        sectionLayout->addLayout(header);
        for (const CalendarSource &calendar : group.calendars) {
            auto *row = new QHBoxLayout;
            // Calendar rows are indented 16 pixels under their account header.
            row->setContentsMargins(16, 0, 0, 0);
            row->setSpacing(7);
            // The swatch is the checkbox's icon, so a click on it or on the name toggles the box.
            auto *box = new QCheckBox(buttonText(calendar.name), section);
            box->setIcon(swatchIcon(Color::fromHex(calendar.colorHex)));
            box->setIconSize(QSize(11, 11));
            addBox(box, calendar.id);
            row->addWidget(box, 1);
            sectionLayout->addLayout(row);
        }
        m_rows->addWidget(section);
    }
}
