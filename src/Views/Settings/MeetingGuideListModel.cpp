/*
 * Derives the guide list header's state from the store, and makes new guides with fresh ids for
 * the editor, either empty or copied with a shortened name.
 */
#include "Views/Settings/MeetingGuideListModel.h"

#include "Stores/MeetingGuideStore.h"
#include "Support/UnicodeText.h"

#include <QUuid>

MeetingGuideListModel MeetingGuideListModel::of(const MeetingGuideStore &store)
{
    MeetingGuideListModel model;
    model.canCreate = store.isLoaded();
    model.error = store.errorMessage();
    // A save failure after a successful load shows the error without offering a reload.
    model.offersReload = model.error && !store.isLoaded();
    return model;
}

MeetingGuide MeetingGuideListModel::newGuide()
{
    return MeetingGuide{QUuid::createUuid(), QString(), QString(), {}};
}

MeetingGuide MeetingGuideListModel::duplicate(const MeetingGuide &guide)
{
    return MeetingGuide{QUuid::createUuid(), UnicodeText::graphemePrefix(guide.name, kCopyNameLength) + QStringLiteral(" のコピー"),
                        guide.instructions, {}};
}

QString MeetingGuideListModel::menuName(const MeetingGuide &guide)
{
    return guide.name + QStringLiteral("の操作");
}
