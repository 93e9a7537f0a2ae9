// Writes of event groups.

#include "Services/GoogleCalendarService.h"

#include "Services/GoogleCalendarServiceError.h"

namespace {

// Writes to Google calendars are not offered yet: a group that touches one is refused whole.
QCoro::Task<void> refuseGoogleDestinations(std::shared_ptr<CalendarService> local, QList<CalendarEvent> events)
{
    const QList<CalendarSource> calendars = co_await local->fetchCalendars(std::nullopt);
    QSet<QUuid> googleCalendars;
    for (const CalendarSource &calendar : calendars)
        if (calendar.isGoogleCalendar())
            googleCalendars.insert(calendar.id);
    for (const CalendarEvent &event : events)
        if (googleCalendars.contains(event.calendarID))
            throw GoogleCalendarServiceError::accountNotFound();
}

} // namespace

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::createEvents(QList<CalendarEvent> events, std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    co_await refuseGoogleDestinations(m_localService, events);
    co_return co_await m_localService->createEvents(std::move(events));
}

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::updateEvents(QUuid groupID, QList<CalendarEvent> events,
                                                                     std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    const QList<CalendarEvent> stored = co_await m_localService->fetchEvents(CalendarEventQuery{});
    QList<CalendarEvent> touched = events;
    for (const CalendarEvent &event : stored)
        if (event.groupID == groupID)
            touched.append(event);
    co_await refuseGoogleDestinations(m_localService, touched);
    co_return co_await m_localService->updateEvents(groupID, std::move(events));
}

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::deleteEvents(QUuid groupID, std::stop_token stop)
{
    co_await acquireGate(stop);
    const AsyncGate::Holder hold(&m_transactionGate);
    const QList<CalendarEvent> stored = co_await m_localService->fetchEvents(CalendarEventQuery{});
    QList<CalendarEvent> touched;
    for (const CalendarEvent &event : stored)
        if (event.groupID == groupID)
            touched.append(event);
    co_await refuseGoogleDestinations(m_localService, touched);
    co_return co_await m_localService->deleteEvents(groupID);
}

QCoro::Task<QList<CalendarEvent>> GoogleCalendarService::retryGoogleMutation(GoogleMutationOperation operation, QUuid,
                                                                            QList<CalendarEvent>,
                                                                            QList<GoogleMutationDestination> targets,
                                                                            std::stop_token)
{
    throw GoogleCalendarServiceError::partialOperation(operation, targets, {},
                                                       GoogleMutationFailureCause::requestFailure);
    co_return {};
}
