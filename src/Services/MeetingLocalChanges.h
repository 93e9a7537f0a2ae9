#pragma once

#include "Models/MeetingRecord.h"

#include <QList>
#include <QUuid>

// What a step of the document sync changed in the local files, for the program to show: the
// notes it wrote, each as its file now holds it, the notes whose files it removed, and whether it
// wrote the guide library. `everything` when it cannot tell which notes changed (notes copied
// from before sign-in): then every note is read again.
struct MeetingLocalChanges {
    QList<MeetingRecord> writtenNotes;
    QList<QUuid> removedNotes;
    bool guides = false;
    bool everything = false;
};
