#pragma once

#include "AI/MeetingDocumentJSON.h"

#include <QList>
#include <QUuid>

#include <optional>

// The cloud's copy of one document: its id (written upper case), the cloud's revision, the
// deletion flag, the cloud's time of the last change as the number received, and the body.
struct MeetingCloudDocument {
    QUuid id;
    qint64 revision = 0;
    bool deleted = false;
    double updatedAt = 0;
    // A body that is missing or JSON null is absent.
    std::optional<MeetingDocumentJSON> body;

    void writeJson(JsonWriter &writer) const;
    static MeetingCloudDocument fromJson(const JsonValue &value);

    bool operator==(const MeetingCloudDocument &) const = default;
};

// One page of a listing; an absent nextCursor marks the last page.
struct MeetingCloudDocumentPage {
    QList<MeetingCloudDocument> items;
    std::optional<QString> nextCursor;

    static MeetingCloudDocumentPage fromJson(const JsonValue &value);

    bool operator==(const MeetingCloudDocumentPage &) const = default;
};

// One write of one document: PUT with a body, DELETE without one.
struct MeetingDocumentMutation {
    QUuid operationID = QUuid::createUuid();
    // The revision the change is based on.
    qint64 baseRevision = 0;
    std::optional<MeetingDocumentJSON> body;

    QByteArray method() const { return body ? QByteArrayLiteral("PUT") : QByteArrayLiteral("DELETE"); }

    void writeJson(JsonWriter &writer) const;
    static MeetingDocumentMutation fromJson(const JsonValue &value);

    bool operator==(const MeetingDocumentMutation &) const = default;
};
