#pragma once

#include "Services/CalendarServiceTypes.h"

#include <QCoroTask>

#include <stop_token>

// A calendar back end: the local store, or the Google service that wraps it. Every operation
// runs on the back end's own serial executor; a cancellation error passes through unchanged.
// The three group writes answer with every event the back end holds afterwards, in stored order.
class CalendarService {
public:
    virtual ~CalendarService() = default;

    // Unusable stored data is not an error: it is moved aside and reported as the warning.
    virtual QCoro::Task<CalendarLoadResult> load(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<void> save(AppSnapshot snapshot, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<Account>> fetchAccounts(std::stop_token stop = {}) = 0;
    // No set: every calendar. A set: calendars whose account is in it (never the built-in one).
    virtual QCoro::Task<QList<CalendarSource>> fetchCalendars(std::optional<QSet<QUuid>> accountIDs,
                                                              std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<CalendarEvent>> fetchEvents(CalendarEventQuery query, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<CalendarEvent>> createEvents(QList<CalendarEvent> events, std::stop_token stop = {}) = 0;
    // The given events become the whole group: missing ones removed, others replaced, new ones added.
    virtual QCoro::Task<QList<CalendarEvent>> updateEvents(QUuid groupID, QList<CalendarEvent> events,
                                                           std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<CalendarEvent>> deleteEvents(QUuid groupID, std::stop_token stop = {}) = 0;
    // Busy time in the calendars overlapping the interval, without free events and without the
    // excluded group (the one being edited).
    virtual QCoro::Task<QList<CalendarBusyInterval>> freeBusy(QSet<QUuid> calendarIDs, DateInterval interval,
                                                              std::optional<QUuid> excludingGroupID,
                                                              std::stop_token stop = {}) = 0;
};
