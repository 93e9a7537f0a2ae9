#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

struct MeetingRecord;

// What the editable title of a meeting started on the spot shows under its field. Pure.
struct MeetingTitleFieldModel {
    // "会議名を生成中…" while the title is being written.
    bool showsGenerating = false;
    // The last failure with "再試行"; takes the place of the generate button.
    std::optional<QString> error;
    // "会議名を生成".
    bool showsGenerate = false;

    static MeetingTitleFieldModel make(const MeetingRecord &record, const QSet<QUuid> &namingIDs,
                                       const QHash<QUuid, QString> &titleErrors, const std::optional<QUuid> &activeID);
    // Offered only once a recording ended, for an empty title never typed by the user, when
    // nothing names it or records it now and there are notes or a final utterance to name it from.
    static bool canGenerate(const MeetingRecord &record, const QSet<QUuid> &namingIDs,
                            const std::optional<QUuid> &activeID);
};
