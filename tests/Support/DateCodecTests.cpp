/*
 * Tests DateCodec's reading and writing of internet date-time text and of numeric dates, and how
 * Date converts to QDateTime. Date holds seconds from 2001-01-01 UTC, so Date(0) formats as that
 * instant. Parsing accepts only full ASCII date-times with Z or a ±hh:mm offset whose instant
 * falls in years 0000 to 9999. Formatting writes whole seconds in UTC by flooring, and pins any
 * double outside that range, including infinities and NaN, to the nearest end.
 */
#include "Support/DateCodec.h"

#include <QDateTime>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct IsoCase {
    const char *name;
    const char *text;
    std::optional<double> secondsSince1970;
};

// parseISO8601 accepts only whole seconds with an uppercase Z or a ±hh:mm offset. A fraction, a
// bare date, a missing zone, a space separator, a lowercase z, an impossible date or time, a sign
// among the digits, or empty text gives nothing. For example, 18:30+09:00 and 04:30-05:00 both
// equal 09:30Z.
const IsoCase kIsoCases[] = {
    {"utc", "2024-05-01T09:30:00Z", 1714555800},
    {"positiveOffset", "2024-05-01T18:30:00+09:00", 1714555800},
    {"negativeOffset", "2024-05-01T04:30:00-05:00", 1714555800},
    {"leapDay", "2024-02-29T00:00:00Z", 1709164800},
    {"before1970", "1969-12-31T23:59:59Z", -1},
    {"epoch2001", "2001-01-01T00:00:00Z", 978307200},
    {"fraction", "2024-05-01T09:30:00.5Z", std::nullopt},
    {"dateOnly", "2024-05-01", std::nullopt},
    {"localForm", "2024-05-01T09:30:00", std::nullopt},
    {"spaceSeparator", "2024-05-01 09:30:00Z", std::nullopt},
    {"lowerZ", "2024-05-01T09:30:00z", std::nullopt},
    {"february30", "2023-02-29T00:00:00Z", std::nullopt},
    {"hour24", "2024-05-01T24:00:00Z", std::nullopt},
    {"month13", "2024-13-01T00:00:00Z", std::nullopt},
    {"signedDigits", "2024-05-01T09:3+:00Z", std::nullopt},
    {"empty", "", std::nullopt},
};

} // namespace

TEST(DateCodec, ParsesOnlyTheInternetDateTimeForm)
{
    for (const IsoCase &c : kIsoCases) {
        SCOPED_TRACE(c.name);
        const auto parsed = DateCodec::parseISO8601(std::string_view(c.text));
        ASSERT_EQ(parsed.has_value(), c.secondsSince1970.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->timeIntervalSince1970(), *c.secondsSince1970);
        }
    }
}

// Fractions are floored, not rounded toward zero: 0.999 s past 09:30:00 is still :00, and −0.5 s
// before 1970 becomes 23:59:59 of the previous day.
TEST(DateCodec, FormatsUtcWholeSecondsTruncatingFractions)
{
    EXPECT_EQ(DateCodec::formatISO8601(Date::fromSecondsSince1970(1714555800.999)),
              QStringLiteral("2024-05-01T09:30:00Z"));
    EXPECT_EQ(DateCodec::formatISO8601(Date::fromSecondsSince1970(-0.5)), QStringLiteral("1969-12-31T23:59:59Z"));
    EXPECT_EQ(DateCodec::formatISO8601(Date(0)), QStringLiteral("2001-01-01T00:00:00Z"));
}

// The loop steps through about 90,000 days, seven at a time, at 01:02:03 UTC each day. Every
// instant must survive format then parse unchanged, and the text must also match Qt's own ISO
// form.
TEST(DateCodec, RoundTripsEveryDayAcrossCenturies)
{
    // Whole-second instants survive format → parse unchanged, including leap years and 2100.
    for (qint64 day = -30000; day < 60000; day += 7) {
        const Date date = Date::fromSecondsSince1970(static_cast<double>(day * 86400 + 3723));
        const QByteArray text = DateCodec::formatISO8601Utf8(date);
        const auto back = DateCodec::parseISO8601(std::string_view(text.constData(), static_cast<size_t>(text.size())));
        ASSERT_TRUE(back.has_value()) << text.constData();
        ASSERT_EQ(*back, date) << text.constData();
        ASSERT_EQ(QString::fromLatin1(text), date.toQDateTime().toString(Qt::ISODate)) << text.constData();
    }
}

TEST(DateCodec, NumbersCountFromTheirOwnEpoch)
{
    const Date date(100.25);
    // The offset between the two epochs is 978307200 s (the epoch2001 case), so 100.25 s after
    // 2001 is 978307300.25 s after 1970.
    EXPECT_EQ(DateCodec::toNumber(date, DateEncoding::secondsSince2001), 100.25);
    EXPECT_EQ(DateCodec::toNumber(date, DateEncoding::secondsSince1970), 978307300.25);
    EXPECT_EQ(DateCodec::fromNumber(978307300.25, DateEncoding::secondsSince1970), date);
    EXPECT_EQ(DateCodec::fromNumber(100.25, DateEncoding::secondsSince2001), date);
}

TEST(Date, ConvertsToAndFromQDateTime)
{
    const QDateTime utc = QDateTime::fromString(QStringLiteral("2024-05-01T09:30:00.250Z"), Qt::ISODateWithMs);
    const Date date = Date::fromQDateTime(utc);
    EXPECT_DOUBLE_EQ(date.timeIntervalSince1970(), 1714555800.25);
    EXPECT_EQ(date.toQDateTime(), utc);

    // Every whole millisecond reads back as itself although most have no exact double.
    for (qint64 ms = 1714555800000; ms < 1714555802000; ++ms) {
        const QDateTime exact = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        ASSERT_EQ(Date::fromQDateTime(exact).toQDateTime(), exact) << ms;
    }
    // An instant between milliseconds belongs to the earlier one, never the later.
    EXPECT_EQ(date.addingTimeInterval(-0.0004).toQDateTime(), utc.addMSecs(-1));
    EXPECT_EQ(date.addingTimeInterval(0.0006).toQDateTime(), utc);
}

TEST(DateCodec, RefusesInstantsOutsideTheFourDigitYears)
{
    // The text names a year the formats can write, but its offset moves the instant out of them.
    const struct {
        const char *name;
        const char *text;
        std::optional<double> secondsSince1970;
    } cases[] = {
        {"firstSecond", "0000-01-01T00:00:00Z", -62167219200.0},
        {"lastSecond", "9999-12-31T23:59:59Z", 253402300799.0},
        {"offsetIntoYearMinusOne", "0000-01-01T00:30:00+01:00", std::nullopt},
        {"offsetIntoYear10000", "9999-12-31T23:30:00-01:00", std::nullopt},
        {"offsetStaysInside", "0000-01-01T01:30:00+01:00", -62167217400.0},
    };
    // A Z time at the first or last second of 0000–9999 parses. An offset that carries the instant
    // into year −1 or year 10000 is refused, while 01:30+01:00 on 1 January 0000 stays inside, at
    // 1800 s past the first second.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = DateCodec::parseISO8601(std::string_view(c.text));
        ASSERT_EQ(parsed.has_value(), c.secondsSince1970.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->timeIntervalSince1970(), *c.secondsSince1970);
        }
        // Position 19 is right after the seconds, so ".5" turns each case into a fractional form;
        // that form must be accepted or refused exactly as the whole-second text.
        const std::string withFraction = std::string(c.text).insert(19, ".5");
        EXPECT_EQ(DateCodec::parseISO8601WithFraction(withFraction).has_value(), c.secondsSince1970.has_value());
        EXPECT_EQ(DateCodec::parseInternetDateTime(QString::fromStdString(withFraction)).has_value(),
                  c.secondsSince1970.has_value());
        EXPECT_EQ(DateCodec::parseInternetDateTime(QString::fromLatin1(c.text)), parsed);
    }
    // Only ASCII text is a date: full-width digits, a stray letter of another script or a lone
    // surrogate in place of the zone make none.
    for (const QString &text : {QString::fromUtf16(u"\uFF12024-05-01T09:00:00Z"), QString::fromUtf16(u"2024-05-01T09:00:00\u0396"),
                                QString::fromUtf16(u"2024-05-01T09:00:00.5\xD800"), QStringLiteral("2024-05-01T09:00:00.%1Z").arg(QString(60, u'5'))}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(DateCodec::parseInternetDateTime(text));
    }
    // A 42-digit fraction is accepted and equals the instant plus 0.555555555 s, whereas the
    // 60-digit one above is refused.
    EXPECT_EQ(DateCodec::parseInternetDateTime(QStringLiteral("2024-05-01T09:00:00.%1Z").arg(QString(42, u'5'))),
              DateCodec::parseISO8601(std::string_view("2024-05-01T09:00:00Z"))->addingTimeInterval(0.555555555));
    // earliestSupported is the first second of year 0000 and is supported. supportedEnd is the
    // first second of 10000, an exclusive bound and so not supported itself; NaN is never
    // supported.
    EXPECT_EQ(Date::fromSecondsSince1970(-62167219200.0), Date::earliestSupported());
    EXPECT_EQ(Date::fromSecondsSince1970(253402300800.0), Date::supportedEnd());
    EXPECT_TRUE(Date::earliestSupported().isSupported());
    EXPECT_FALSE(Date::supportedEnd().isSupported());
    EXPECT_FALSE(Date(std::nan("")).isSupported());
}

// Every double formats as some instant between 0000 and 9999 without overflow, pinned to the
// nearer end; NaN is written as the earliest one.
TEST(DateCodec, AnyDoubleFormatsAndConvertsWithoutOverflow)
{
    // Out-of-range instants come only from the program's own arithmetic; they are written as the
    // nearest instant the format holds rather than with another year in front of the same time.
    const struct {
        const char *name;
        double seconds;
        const char *iso;
    } cases[] = {
        {"farPast", -1e300, "0000-01-01T00:00:00Z"},
        {"justBeforeYearZero", -62167219200.5, "0000-01-01T00:00:00Z"},
        {"farFuture", 1e300, "9999-12-31T23:59:59Z"},
        {"infinity", std::numeric_limits<double>::infinity(), "9999-12-31T23:59:59Z"},
        {"minusInfinity", -std::numeric_limits<double>::infinity(), "0000-01-01T00:00:00Z"},
        {"notANumber", std::nan(""), "0000-01-01T00:00:00Z"},
        {"year10000", 253402300800.0, "9999-12-31T23:59:59Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Date date = Date::fromSecondsSince1970(c.seconds);
        EXPECT_EQ(DateCodec::formatISO8601Utf8(date), QByteArray(c.iso));
        const QDateTime converted = date.toQDateTime();
        // NaN gives an invalid QDateTime, so only the text can be checked for it.
        if (std::isnan(c.seconds)) {
            EXPECT_FALSE(converted.isValid());
            continue;
        }
        // The date-time lies in the second the text names.
        ASSERT_TRUE(converted.isValid());
        const auto second = DateCodec::parseISO8601(std::string_view(c.iso));
        ASSERT_TRUE(second.has_value());
        // For every other case the QDateTime lies in the same whole second as the written text.
        EXPECT_EQ(static_cast<double>(converted.toSecsSinceEpoch()), second->timeIntervalSince1970());
    }
    // wholeSecond floors like formatting does: 0.999 s drops to the second below, and −0.25 s goes
    // down to −1.
    EXPECT_EQ(DateCodec::wholeSecond(Date::fromSecondsSince1970(1714555800.999)),
              Date::fromSecondsSince1970(1714555800));
    EXPECT_EQ(DateCodec::wholeSecond(Date::fromSecondsSince1970(-0.25)), Date::fromSecondsSince1970(-1));
}
