/*
 * Folds text for loose matching, one UTF-16 unit at a time. foldCodePoint computes a character's
 * fold with ICU. buildPage caches the folds of a 256-unit block for each option key and publishes
 * the block lock-free for later readers. foldInto walks the text and hands each piece to a sink:
 * PlainSink keeps everything, and CollapsingSink builds the search form. Characters outside the
 * Basic Multilingual Plane skip the cache.
 */
#include "Support/TextFolding.h"

#include <QLocale>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A fourth key bit above the three option bits, so options plus Turkic rules give 16 keys, one
// table each.
constexpr unsigned kTurkic = 1u << 3;
constexpr unsigned kKeyCount = 16;

// The fold of one code point, computed with ICU. Everything else in this file only caches it.
std::u16string foldCodePoint(UChar32 c, unsigned key)
{
    UErrorCode status = U_ZERO_ERROR;
    if (key & TextFolder::widthInsensitive) {
        const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        // Only wide and narrow compatibility forms are mapped, e.g. full-width "Ａ" to "A"; other
        // NFKC mappings are left alone, and so is a mapping to several characters.
        if (type == U_DT_WIDE || type == U_DT_NARROW) {
            const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
            icu::UnicodeString mapping;
            if (U_SUCCESS(status) && nfkc->getRawDecomposition(c, mapping) && mapping.countChar32() == 1)
                c = mapping.char32At(0);
        }
    }
    icu::UnicodeString text(c);
    if (key & TextFolder::caseInsensitive)
        text.foldCase((key & kTurkic) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    if (key & TextFolder::diacriticInsensitive) {
        const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
        const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
        if (U_SUCCESS(status)) {
            const icu::UnicodeString decomposed = nfd->normalize(text, status);
            icu::UnicodeString kept;
            for (int32_t i = 0; i < decomposed.length();) {
                const UChar32 x = decomposed.char32At(i);
                // Decomposing and then dropping nonspacing marks turns "é" into "e"; a lone mark
                // folds to empty text.
                if (u_charType(x) != U_NON_SPACING_MARK)
                    kept.append(x);
                i += U16_LENGTH(x);
            }
            // Recompose what stays (Hangul syllables, for one) so unchanged letters stay as typed.
            icu::UnicodeString composed = nfc->normalize(kept, status);
            if (U_SUCCESS(status))
                text = composed;
        }
    }
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

// Folds of the 256 code units of one block of the Basic Multilingual Plane.
struct Page {
    // Per-unit codes: 0 keeps the unit, 1 drops it, and n ≥ 2 picks replacements[n − 2].
    static constexpr uint16_t unchanged = 0;
    static constexpr uint16_t dropped = 1;
    static constexpr uint16_t firstReplacement = 2;

    std::array<uint16_t, 256> codes {};
    std::vector<std::u16string> replacements;
};

// Pages are built on first use (a search touches a handful of blocks) and never change after.
struct Table {
    // Readers load pages without the lock; owned keeps them alive and is written only under the
    // mutex.
    std::array<std::atomic<const Page *>, 256> pages {};
    std::array<std::unique_ptr<Page>, 256> owned;
    std::mutex mutex;
};

Table &tableFor(unsigned key)
{
    static std::array<Table, kKeyCount> tables;
    // The constructors keep the key below 16, so the modulo never merges two keys.
    return tables[key % kKeyCount];
}

const Page &buildPage(Table &table, unsigned key, unsigned block)
{
    std::lock_guard lock(table.mutex);
    // Checked again under the lock, because another thread may have built this block since
    // pageFor's load.
    if (const Page *page = table.pages[block].load(std::memory_order_acquire))
        return *page;
    auto page = std::make_unique<Page>();
    for (unsigned low = 0; low < 256; ++low) {
        const auto c = static_cast<char16_t>((block << 8) | low);
        // Surrogate units keep code 0 (unchanged); foldInto handles them before it reaches a page.
        if (QChar::isSurrogate(c))
            continue;
        std::u16string folded = foldCodePoint(c, key);
        if (folded.size() == 1 && folded[0] == c) {
            page->codes[low] = Page::unchanged;
        } else if (folded.empty()) {
            page->codes[low] = Page::dropped;
        } else {
            page->codes[low] = static_cast<uint16_t>(Page::firstReplacement + page->replacements.size());
            page->replacements.push_back(std::move(folded));
        }
    }
    const Page *published = page.get();
    table.owned[block] = std::move(page);
    // The release store comes after the page is complete and pairs with the acquire loads, so a
    // reader never sees a half-filled page.
    table.pages[block].store(published, std::memory_order_release);
    return *published;
}

inline const Page &pageFor(Table &table, unsigned key, char16_t c)
{
    const unsigned block = c >> 8;
    if (const Page *page = table.pages[block].load(std::memory_order_acquire))
        return *page;
    return buildPage(table, key, block);
}

bool isTurkic(const QLocale &locale)
{
    return locale.language() == QLocale::Turkish || locale.language() == QLocale::Azerbaijani;
}

// Collects folded characters as they are; white space is folded like any character.
struct PlainSink {
    QString &out;
    void character(char16_t c, bool) { out.append(QChar(c)); }
    void text(const char16_t *s, size_t n, bool) { out.append(QStringView(s, static_cast<qsizetype>(n))); }
};

// Collapses white space: runs become one space, none at either end.
struct CollapsingSink {
    QString &out;
    bool pendingSpace = false;

    void character(char16_t c, bool isSpace)
    {
        if (isSpace) {
            // A space becomes pending only after something has been written, so leading white
            // space vanishes and trailing white space is never written.
            pendingSpace = !out.isEmpty();
            return;
        }
        if (pendingSpace) {
            out.append(QLatin1Char(' '));
            pendingSpace = false;
        }
        out.append(QChar(c));
    }
    void text(const char16_t *s, size_t n, bool isSpace)
    {
        if (isSpace) {
            pendingSpace = !out.isEmpty();
            return;
        }
        // A dropped character writes nothing and leaves any pending space for the next visible
        // one.
        if (n == 0)
            return;
        if (pendingSpace) {
            out.append(QLatin1Char(' '));
            pendingSpace = false;
        }
        out.append(QStringView(s, static_cast<qsizetype>(n)));
    }
};

} // namespace

// Only the three option bits are kept, so stray bits cannot select another table.
TextFolder::TextFolder(unsigned options)
    : m_key(options & 7u)
{ }

TextFolder::TextFolder(unsigned options, const QLocale &locale)
    : m_key((options & 7u) | (isTurkic(locale) ? kTurkic : 0u))
{ }

template <typename Sink> void TextFolder::foldInto(QStringView text, Sink &&sink) const
{
    Table &table = tableFor(m_key);
    const bool foldsCase = m_key & caseInsensitive;
    const bool turkic = m_key & kTurkic;
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // ASCII fast path: letters are lowered by adding 32 ('A' 0x41 becomes 'a' 0x61). Under
        // Turkic rules, 'I' goes through the table to get its dotless fold.
        if (c < 0x80 && !(turkic && c == u'I')) {
            const bool isSpace = c == u' ' || (c >= 0x09 && c <= 0x0D);
            sink.character(foldsCase && c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c, isSpace);
            continue;
        }
        if (QChar::isSurrogate(c)) {
            // A valid pair is folded by ICU on every occurrence; a lone surrogate passes through
            // unchanged.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                const char32_t cp = QChar::surrogateToUcs4(c, p[i + 1]);
                ++i;
                const std::u16string folded = foldCodePoint(static_cast<UChar32>(cp), m_key);
                sink.text(folded.data(), folded.size(), QChar::isSpace(cp));
            } else {
                sink.character(c, false);
            }
            continue;
        }
        const bool isSpace = QChar::isSpace(c);
        const Page &page = pageFor(table, m_key, c);
        const uint16_t code = page.codes[c & 0xFF];
        if (code == Page::unchanged) {
            sink.character(c, isSpace);
        } else if (code == Page::dropped) {
            // Sent as empty text so CollapsingSink still learns whether the dropped character was
            // white space.
            sink.text(nullptr, 0, isSpace);
        } else {
            const std::u16string &folded = page.replacements[code - Page::firstReplacement];
            sink.text(folded.data(), folded.size(), isSpace);
        }
    }
}

QString TextFolder::fold(QStringView text) const
{
    QString out;
    out.reserve(text.size());
    foldInto(text, PlainSink {out});
    return out;
}

QString TextFolder::searchForm(QStringView text) const
{
    QString out;
    out.reserve(text.size());
    foldInto(text, CollapsingSink {out});
    return out;
}

void TextFolder::appendSearchForm(QString &out, QStringView text) const
{
    CollapsingSink sink {out};
    // A pending space when out already has text puts one space between the pieces, as searchForm()
    // of the joined text would.
    sink.pendingSpace = !out.isEmpty();
    foldInto(text, sink);
}
