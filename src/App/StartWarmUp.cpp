#include "App/StartWarmUp.h"

#include "Support/CalendarContext.h"
#include "Support/Date.h"
#include "Support/SorvelDateFormatting.h"
#include "Support/Theme.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <thread>

namespace StartWarmUp {

void beforeApplication()
{
    static std::atomic_bool started = false;
    if (started.exchange(true))
        return;
    // Fontconfig sets up its one configuration safely when two threads ask at once: the later
    // one waits for, or throws away, its own copy.
    std::thread([] { FcInit(); }).detach();
}

void afterApplication()
{
    if (!qGuiApp)
        return;
    QThreadPool::globalInstance()->start([] {
        // Laying out one line of mixed text settles the program's family and its stand-ins.
        const QFontMetrics metrics(SorvelTypography::baseFont());
        metrics.horizontalAdvance(QStringLiteral("予定と会議ノート カレンダー 12月 Sorvel"));
        // The formatters themselves are kept per thread; the locale data under them is shared.
        const CalendarContext calendar = CalendarContext::current();
        SorvelDateFormatting::formatTemplate(Date::now(), u"yMMMM", calendar);
        SorvelDateFormatting::fullDate(Date::now(), calendar);
    });
}

} // namespace StartWarmUp
