#include "Stores/TagNameRule.h"

#include "Support/UnicodeText.h"

// Case and diacritics fold in the user's locale; full-width and half-width letters stay apart.
TagNameRule::TagNameRule(const QLocale &locale)
    : m_folder(TextFolder::caseInsensitive | TextFolder::diacriticInsensitive, locale)
{
}

QString TagNameRule::comparisonForm(const QString &name) const
{
    return m_folder.fold(name.trimmed());
}

bool TagNameRule::isSame(QStringView a, QStringView b)
{
    return UnicodeText::canonicallyEqual(a, b);
}
