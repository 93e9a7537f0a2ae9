#pragma once

#include <QString>

struct MeetingPageState;
struct MeetingRecord;

// What the header of the meeting page shows for one record. Pure.
struct MeetingHeaderModel {
    // The transcription button of the action row.
    enum class Transcription {
        none,          // another capture runs or one is starting or stopping
        pause,         // this meeting is captured
        configure,     // no speech-to-text for the account: opens the meeting settings
        start,
        permissions,   // asks for audio access
    };
    // What the transcription button does when it is pressed, decided again at that moment.
    enum class StartAction { openSettings, start, requestPermissions };

    // Meetings of the built-in calendar edit title and times in place.
    bool isStandalone = false;
    QString statusText;
    bool showsEndButton = false;
    bool endEnabled = false;
    bool showsJoin = false;
    Transcription transcription = Transcription::none;
    QString transcriptionLabel;
    QString transcriptionSymbol;
    bool transcriptionEnabled = false;

    static MeetingHeaderModel make(const MeetingRecord &record, const MeetingPageState &state);
    static StartAction startAction(bool canTranscribe, bool hasPermissions);
    static QString notesButtonLabel(bool showsNotes);
    // The auxiliary panel after its header button was pressed: the value, or none when it was open.
    static QString toggledAuxiliary(const QString &current, const QString &pressed);
};
