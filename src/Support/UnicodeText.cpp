#include "Support/UnicodeText.h"

#include <QTextBoundaryFinder>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>

namespace UnicodeText {

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString firstGraphemes(const QString &text, qsizetype n)
{
    if (text.size() <= n)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < n; ++taken) {
        end = finder.toNextBoundary();
        if (end < 0)
            return text;
    }
    return text.left(end);
}

qsizetype scalarCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one scalar; a lone surrogate still counts as one unit of text.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

namespace {

std::optional<QString> normalizedIfNeeded(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::nullopt;
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.utf16()),
                                    static_cast<int32_t>(text.size()));
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status))
        return std::nullopt;
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(normalized.getBuffer()), normalized.length());
}

// A format character (a direction control, a zero-width space or joiner) starts the text: it is
// drawn as nothing.
bool isInvisible(QStringView text)
{
    char32_t c = text.front().unicode();
    if (QChar::isHighSurrogate(c) && text.size() > 1 && text[1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[0], text[1]);
    return QChar::category(c) == QChar::Other_Format;
}

} // namespace

QString nfc(const QString &text)
{
    if (auto normalized = normalizedIfNeeded(text))
        return *std::move(normalized);
    return text;
}

QString nfc(QStringView text)
{
    if (auto normalized = normalizedIfNeeded(text))
        return *std::move(normalized);
    return text.toString();
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    const auto na = normalizedIfNeeded(a);
    const auto nb = normalizedIfNeeded(b);
    if (!na && !nb)
        return false;  // both already normalised and different
    return (na ? QStringView(*na) : a) == (nb ? QStringView(*nb) : b);
}

bool longerThan(QStringView text, qsizetype limit)
{
    // Every character takes at least one UTF-16 unit.
    return text.size() > limit && graphemeCount(text) > limit;
}

QString graphemePrefix(QStringView text, qsizetype n)
{
    // Each character is at least one UTF-16 unit, so a text this short has no more than n.
    if (text.size() <= n)
        return text.toString();
    if (n <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    qsizetype position = 0;
    while (count < n && (position = finder.toNextBoundary()) != -1)
        ++count;
    return text.first(position == -1 ? text.size() : position).toString();
}

QString graphemeSuffix(QStringView text, qsizetype n)
{
    if (text.size() <= n)
        return text.toString();
    if (n <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toEnd();
    qsizetype count = 0;
    qsizetype position = text.size();
    while (count < n && (position = finder.toPreviousBoundary()) != -1)
        ++count;
    return text.sliced(position == -1 ? 0 : position).toString();
}

void appendCodePoint(QString &out, char32_t codePoint)
{
    if (codePoint > QChar::LastValidCodePoint)
        codePoint = QChar::ReplacementCharacter;
    if (QChar::requiresSurrogates(codePoint)) {
        out.append(QChar(QChar::highSurrogate(codePoint)));
        out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
        out.append(QChar(char16_t(codePoint)));
    }
}

qsizetype boundedPrefixLength(QStringView text, qsizetype maxUnits)
{
    maxUnits = std::max<qsizetype>(maxUnits, 0);
    if (text.size() <= std::min(maxUnits, kLongestCharacter))
        return text.size();
    // A boundary depends only on the text before it and the code point after it, so the code point
    // that starts one unit beyond the limit decides them all (and one beyond the longest character
    // tells a pile of marks at the start). It is taken whole: half of a pair outside the basic plane
    // (a variation selector, a skin tone, a tag) would end the character before it.
    qsizetype windowUnits = std::min(text.size(), std::max(maxUnits, kLongestCharacter) + 1);
    if (windowUnits < text.size() && text[windowUnits - 1].isHighSurrogate())
        ++windowUnits;
    const QStringView window = text.first(windowUnits);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    qsizetype end = 0;
    qsizetype invisibleRun = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next - end > kLongestCharacter) {
            qsizetype cut = std::min(end + kLongestCharacter, maxUnits);
            if (cut > end && window[cut - 1].isHighSurrogate())
                --cut;
            return cut;
        }
        if (next > maxUnits)
            return end;
        invisibleRun = isInvisible(window.sliced(end)) ? invisibleRun + 1 : 0;
        if (invisibleRun > kLongestCharacter)
            return end;
        end = next;
    }
    return end;
}

bool canonicallyEqualOptional(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || canonicallyEqual(*a, *b));
}

bool canonicallyEqualLists(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!canonicallyEqual(a[i], b[i]))
            return false;
    return true;
}

} // namespace UnicodeText
