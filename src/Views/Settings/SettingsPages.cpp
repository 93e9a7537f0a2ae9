/*
 * Maps each settings section to its page: sidebar title, symbol name and width limit. Every listed
 * section except tags is capped at kPaneWidthLimit; tags takes the full width.
 */
#include "Views/Settings/SettingsPages.h"

SettingsPage SettingsPage::of(SettingsSection section)
{
    switch (section) {
    case SettingsSection::accounts:
        return {section, QStringLiteral("アカウント"), QStringLiteral("person.crop.circle"), kPaneWidthLimit};
    case SettingsSection::tags:
        return {section, QStringLiteral("タグと分類"), QStringLiteral("tag"), std::nullopt};
    case SettingsSection::meetings:
        return {section, QStringLiteral("会議と音声"), QStringLiteral("waveform"), kPaneWidthLimit};
    case SettingsSection::meetingGuides:
        return {section, QStringLiteral("会議ガイド"), QStringLiteral("book.closed"), kPaneWidthLimit};
    case SettingsSection::riRaved:
        return {section, QStringLiteral("RI Raved"), QStringLiteral("sparkles"), kPaneWidthLimit};
    }
    // Reached only for a value outside the listed sections, and gives a default page: the accounts
    // section with an empty title and symbol and no width limit.
    return {};
}
