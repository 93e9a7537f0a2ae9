#pragma once

#include "Support/TextFolding.h"

#include <QString>
#include <QStringView>

class QLocale;

// The one rule for tag names: a name counts as empty when nothing is left after trimming white
// space and line breaks at both ends, the stored form is the trimmed one, and two names are the
// same when their trimmed forms are equal after case- and diacritic-insensitive folding in the
// user's locale (and canonical equivalence).
class TagNameRule {
public:
    explicit TagNameRule(const QLocale &locale);

    static QString trimmed(const QString &name) { return name.trimmed(); }
    // The comparison form of a name; compare two forms with isSame.
    QString comparisonForm(const QString &name) const;
    static bool isSame(QStringView a, QStringView b);

private:
    TextFolder m_folder;
};
