/*
 * Shows the store's last persistence error as a tinted strip and keeps it in step with the store.
 * Changes to the error or to the syncing flag only schedule a refresh. The queued refresh builds a
 * PersistenceBannerModel from the store's error, remembered retry operation and sync state, then
 * applies it to the strip's visibility, text and retry button. The retry and close buttons act on
 * the store, and their effects come back through the same signals. The store is held through a
 * QPointer, so every path checks it and does nothing once the store is gone.
 */
#include "Views/Parts/PersistenceMessageView.h"

#include "Stores/AppStore.h"
#include "Views/Parts/PersistenceBannerModel.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <QCoroTask>

PersistenceMessageView::PersistenceMessageView(AppStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
{
    setObjectName(QStringLiteral("persistenceMessage"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(10);

    auto *sign = new QLabel(this);
    sign->setPixmap(SymbolIcon::make(QStringLiteral("exclamationmark.triangle.fill"), ShellStyle::orange()).pixmap(16, 16));
    sign->setAccessibleName(QString());
    sign->setFocusPolicy(Qt::NoFocus);
    // AlignTop keeps the sign, and the buttons added after it, beside the first line of a message
    // that wraps onto several lines.
    layout->addWidget(sign, 0, Qt::AlignTop);

    m_message = new QLabel(this);
    // The sentence may quote outside text; never let it be read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_message->setFont(ShellStyle::caption(m_message->font()));
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stretch factor 1 lets the message absorb all spare width, which pushes the retry and close
    // buttons to the right edge.
    layout->addWidget(m_message, 1, Qt::AlignTop);

    m_retry = new QPushButton(QStringLiteral("再試行"), this);
    m_retry->setAccessibleName(QStringLiteral("失敗した操作を再試行"));
    m_retry->setFont(ShellStyle::callout(m_retry->font()));
    ShellStyle::makeProminent(m_retry);
    layout->addWidget(m_retry, 0, Qt::AlignTop);

    m_close = new QToolButton(this);
    m_close->setIcon(SymbolIcon::make(QStringLiteral("xmark")));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("通知を閉じる"));
    m_close->setAccessibleName(QStringLiteral("通知を閉じる"));
    layout->addWidget(m_close, 0, Qt::AlignTop);

    connect(m_retry, &QPushButton::clicked, this, &PersistenceMessageView::retry);
    // Closing only asks the store to drop its message. The strip hides later, when
    // lastErrorChanged leads to a refresh that sees no error.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_store)
            m_store->clearPersistenceMessage();
    });
    connect(&store, &AppStore::lastErrorChanged, this, &PersistenceMessageView::scheduleRefresh);
    connect(&store, &AppStore::isSyncingChanged, this, &PersistenceMessageView::scheduleRefresh);
    // Called directly rather than scheduled, so the strip already has the right state (hidden when
    // there is no error) before it is first shown.
    refresh();
}

PersistenceMessageView::~PersistenceMessageView() = default;

void PersistenceMessageView::scheduleRefresh()
{
    // The remembered retry is not observed: read it once the store has finished the change that
    // set the message, like a redraw would.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // Setting the flag before queuing means several signals in one pass of the event loop produce
    // a single refresh.
    QMetaObject::invokeMethod(this, &PersistenceMessageView::refresh, Qt::QueuedConnection);
}

void PersistenceMessageView::refresh()
{
    // Cleared first, so a signal that arrives during or after this refresh queues a new one.
    m_refreshScheduled = false;
    if (!m_store)
        return;
    const PersistenceBannerModel model = PersistenceBannerModel::make(
        m_store->lastError(), m_store->retryOperation().has_value(), m_store->isSyncing());
    // Example: an error, a remembered operation and a sync in progress give a visible strip with
    // the retry button shown but disabled. With no error the whole strip hides, whatever the other
    // two inputs are.
    setVisible(model.isVisible);
    m_message->setText(model.message);
    m_retry->setVisible(model.showsRetry);
    m_retry->setEnabled(model.isRetryEnabled);
}

void PersistenceMessageView::retry()
{
    if (!m_store)
        return;
    // The store forgets the operation as soon as the retry starts; what it leaves behind arrives
    // through lastErrorChanged. The task is tied to this view only for its completion callback.
    QCoro::connect(m_store->retryLastOperation(), this, [this] { scheduleRefresh(); });
    // Refreshing immediately as well lets the button reflect the store having dropped the
    // operation without waiting for the task to finish.
    scheduleRefresh();
}

void PersistenceMessageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor tint = ShellStyle::orange();
    // The warning orange is laid over the whole strip at 12% opacity. A line in the palette's mid
    // colour along the bottom edge separates the strip from the content below.
    tint.setAlphaF(0.12);
    painter.fillRect(rect(), tint);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(rect().bottomLeft(), rect().bottomRight());
}
