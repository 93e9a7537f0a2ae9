#pragma once

#include "Models/AppSnapshot.h"
#include "Support/Date.h"
#include "Support/SorvelError.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// Data was unusable and was moved aside; load() then starts from the back end's starting snapshot.
class CalendarServiceWarning {
public:
    struct CorruptData {
        QString backupPath;
        bool operator==(const CorruptData &) const = default;
    };
    struct UnsupportedVersion {
        qint64 version = 0;
        QString backupPath;
        bool operator==(const UnsupportedVersion &) const = default;
    };

    static CalendarServiceWarning corruptData(QString backupPath) { return {CorruptData{std::move(backupPath)}}; }
    static CalendarServiceWarning unsupportedVersion(qint64 version, QString backupPath)
    {
        return {UnsupportedVersion{version, std::move(backupPath)}};
    }

    const CorruptData *asCorruptData() const { return std::get_if<CorruptData>(&m_value); }
    const UnsupportedVersion *asUnsupportedVersion() const { return std::get_if<UnsupportedVersion>(&m_value); }
    // The plain file-system path of the backup.
    QString backupPath() const;

    QString localizedDescription() const;
    bool operator==(const CalendarServiceWarning &) const = default;

private:
    CalendarServiceWarning(std::variant<CorruptData, UnsupportedVersion> value) : m_value(std::move(value)) {}
    std::variant<CorruptData, UnsupportedVersion> m_value;
};

struct CalendarLoadResult {
    AppSnapshot snapshot;
    std::optional<CalendarServiceWarning> warning;
};

struct CalendarEventQuery {
    // Absent: every calendar. Present: only these (an empty set matches nothing).
    std::optional<QSet<QUuid>> calendarIDs;
    // Absent: any time. Present: events overlapping it (start < interval end and end > interval
    // start; touching ends do not overlap).
    std::optional<DateInterval> interval;
    bool includesGeneratedBusyBlocks = true;

    bool operator==(const CalendarEventQuery &) const = default;

    bool matches(const CalendarEvent &event) const;
};

struct CalendarBusyInterval {
    QUuid eventID;
    QUuid calendarID;
    DateInterval interval;

    bool operator==(const CalendarBusyInterval &) const = default;
};

// A back end could not store data. The underlying failure is not passed on.
class CalendarServiceError : public SorvelError {
public:
    enum class Kind { writeFailed };

    explicit CalendarServiceError(Kind kind = Kind::writeFailed) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
};
