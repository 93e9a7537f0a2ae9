#pragma once

#include "Models/DisplayedEvent.h"
#include "Stores/SceneStateTypes.h"
#include "Views/EventSheets/CalendarViewContext.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppStore;
class EventDetailPopover;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class SceneState;
class SearchQueryRunner;
class SearchResultsModel;

// A filter pill of the search view: "すべて" or one account with its colour dot.
class AccountPill final : public QAbstractButton {
    Q_OBJECT

public:
    AccountPill(const QString &title, std::optional<QUuid> accountID, std::optional<QColor> dot, QWidget *parent = nullptr);

    const std::optional<QUuid> &accountID() const { return m_accountID; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QUuid> m_accountID;
    std::optional<QColor> m_dot;
    bool m_selected = false;
};

// The search page: the query typed in the toolbar's search field, account pills, the switch that
// includes past events, the number of results and the results themselves. The query and the chosen
// account belong to the page: a new page starts empty with "すべて". Results follow every change of
// the query, the account and the store; large calendars are searched off the UI thread and only the
// newest query's results are shown.
class SearchView final : public QWidget {
    Q_OBJECT

public:
    SearchView(AppStore &store, SceneState &sceneState, CalendarViewContext context = CalendarViewContext::system(),
        qsizetype inlineSearchLimit = 10'000, QWidget *parent = nullptr);
    ~SearchView() override;

    // The search field, created for the window's toolbar: the content view puts it there and it
    // goes with this page.
    QLineEdit *searchField() const;
    const QString &query() const { return m_query; }
    const std::optional<QUuid> &selectedAccountID() const { return m_selectedAccountID; }
    const QList<DisplayedEvent> &results() const;
    QLabel *countLabel() const { return m_count; }
    QCheckBox *pastEventsToggle() const { return m_past; }
    QListView *resultList() const { return m_list; }
    // The empty state while nothing matches, else the result list.
    QWidget *currentContent() const;
    QList<AccountPill *> pills() const;
    bool isSearching() const;

    std::optional<QRect> anchorRect(const EventPopoverAnchor &anchor) const;
    // The detail popover of the events shown here.
    EventDetailPopover *popover() const { return m_popover; }

signals:
    // New results are shown.
    void resultsShown();

private:
    void setQuery(const QString &query);
    void selectAccount(std::optional<QUuid> accountID);
    void scheduleSearch();
    void search();
    void showResults(const QList<DisplayedEvent> &results);
    void rebuildPills();
    void refreshPills();
    void refreshPastToggle();
    QWidget *makeEmptyState();

    QPointer<AppStore> m_store;
    QPointer<SceneState> m_sceneState;
    EventDetailPopover *m_popover = nullptr;
    CalendarViewContext m_context;
    QString m_query;
    std::optional<QUuid> m_selectedAccountID;
    bool m_searchScheduled = false;

    SearchQueryRunner *m_runner = nullptr;
    SearchResultsModel *m_model = nullptr;
    QPointer<QLineEdit> m_field;
    QHBoxLayout *m_pillLayout = nullptr;
    QList<AccountPill *> m_pills;
    QCheckBox *m_past = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_content = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_empty = nullptr;
};
