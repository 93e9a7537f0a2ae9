#pragma once

#include "Models/MeetingGuide.h"

#include <QByteArray>
#include <QList>

// The bytes of a guide library file ("meeting-guides.json"): a compact JSON array of guides in
// list order, slashes written "\/". The guide store and the document sync read and write this one
// form. Decoding throws JsonDecodeError.
namespace MeetingGuideLibrary {

QByteArray encode(const QList<MeetingGuide> &guides);
// A library whose guides each have an id of their own; a repeated id fails the decode.
QList<MeetingGuide> decode(const QByteArray &bytes);
// Whatever the array holds, repeated ids included.
QList<MeetingGuide> decodeAll(const QByteArray &bytes);
bool hasRepeatedIDs(const QList<MeetingGuide> &guides);

} // namespace MeetingGuideLibrary
