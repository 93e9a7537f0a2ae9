#pragma once

#include <QString>
#include <QStringView>

class QLocale;

// Folds text for loose comparison: letter case (full Unicode case folding), diacritics (the
// nonspacing marks of the canonical decomposition are dropped) and character width (full-width
// and half-width forms become their ordinary forms). Folding works character by character, so
// precomposed and decomposed accented letters fold alike and a folded text never grows a mark.
//
// Folded forms are only meant to be compared with other forms folded with the same options.
// Japanese voiced kana count as diacritics here: "が" folds to "か".
class TextFolder {
public:
    enum Option : unsigned {
        caseInsensitive = 1u << 0,
        diacriticInsensitive = 1u << 1,
        widthInsensitive = 1u << 2,
    };

    // Root case rules (no locale).
    explicit TextFolder(unsigned options);
    // Turkic case rules for dotted and dotless i when the locale's language asks for them.
    TextFolder(unsigned options, const QLocale &locale);

    QString fold(QStringView text) const;

    // The folded text split at white space, empty parts dropped, joined with one space.
    QString searchForm(QStringView text) const;

    // Appends the search form of text to out as if out and text were joined with a space, so a
    // text built piece by piece equals searchForm() of the joined pieces. Reusing one buffer keeps
    // bulk searches free of allocations.
    void appendSearchForm(QString &out, QStringView text) const;

private:
    template <typename Sink> void foldInto(QStringView text, Sink &&sink) const;

    unsigned m_key = 0;
};
