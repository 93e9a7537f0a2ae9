/*
 * Checks the JSON reader and writer against each other. JsonDocument::parse turns bytes into a
 * tree, and its JsonObject accessors throw a JsonDecodeError that carries a kind when a key or
 * value is wrong. JsonWriter builds bytes in the order of its calls, and it also formats single
 * numbers and canonical forms. The decodeFailure helper reduces each expected failure to its kind,
 * so expectations compare kinds and not messages. Several cases parse the writer's output again to
 * check that it reads back equal.
 */
#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Answers the kind of the JsonDecodeError that decode throws. If decode returns normally, the test
// is marked failed and dataCorrupted is returned only so the function has a value. Any other
// exception passes through to the test.
JsonDecodeError::Kind decodeFailure(const std::function<void()> &decode)
{
    try {
        decode();
    } catch (const JsonDecodeError &error) {
        return error.kind();
    }
    ADD_FAILURE() << "decoding succeeded";
    return JsonDecodeError::Kind::dataCorrupted;
}

} // namespace

TEST(JsonReader, RequiredAndOptionalKeys)
{
    const JsonDocument doc = JsonDocument::parse(QByteArray(R"({"a":"x","n":null,"i":3,"f":2.0,"g":2.5,"b":true})"));
    const JsonObject o = doc.root().toObject();

    EXPECT_EQ(o.string("a"), QStringLiteral("x"));
    EXPECT_EQ(o.integer("i"), 3);
    // A number with a whole value, such as 2.0, still reads as integer 2. The value 2.5 under g is
    // rejected below as dataCorrupted, not typeMismatch.
    EXPECT_EQ(o.integer("f"), 2);
    EXPECT_EQ(o.number("i"), 3.0);
    EXPECT_TRUE(o.boolean("b"));
    EXPECT_FALSE(o.optionalString("n").has_value());
    EXPECT_FALSE(o.optionalString("missing").has_value());
    // A null value counts as present for containsKey but not for has. The optional accessors treat
    // a null key and a missing key alike, and both give an empty optional.
    EXPECT_TRUE(o.containsKey("n"));
    EXPECT_FALSE(o.has("n"));

    using K = JsonDecodeError::Kind;
    // Three cases are kept apart: a key that is absent (keyNotFound), one that is present but null
    // (valueNotFound), and one that holds another JSON type (typeMismatch).
    EXPECT_EQ(decodeFailure([&] { o.string("missing"); }), K::keyNotFound);
    EXPECT_EQ(decodeFailure([&] { o.string("n"); }), K::valueNotFound);
    EXPECT_EQ(decodeFailure([&] { o.string("i"); }), K::typeMismatch);
    EXPECT_EQ(decodeFailure([&] { o.boolean("a"); }), K::typeMismatch);
    EXPECT_EQ(decodeFailure([&] { o.integer("g"); }), K::dataCorrupted);
    EXPECT_EQ(decodeFailure([&] { o.integer("b"); }), K::typeMismatch);
    EXPECT_EQ(decodeFailure([&] { o.optionalString("i"); }), K::typeMismatch);
    EXPECT_EQ(decodeFailure([&] { o.object("a"); }), K::typeMismatch);
    EXPECT_EQ(decodeFailure([&] { o.array("a"); }), K::typeMismatch);
}

TEST(JsonReader, RejectsWhatIsNotOneJsonValue)
{
    // Each input is something other than exactly one JSON value: nothing at all, a cut object, a
    // missing value, an HTML page, a value followed by more text, and two raw high bytes. Each one
    // fails the whole parse with dataCorrupted.
    for (const char *bytes : {"", "{", "{\"a\":}", "<html>error</html>", "{\"a\":1} trailing", "\xff\xfe"}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(decodeFailure([&] { JsonDocument::parse(QByteArray(bytes)); }), JsonDecodeError::Kind::dataCorrupted);
    }
}

TEST(JsonReader, DatesInEachEncoding)
{
    const JsonDocument doc = JsonDocument::parse(QByteArray(R"({"iso":"2001-01-01T00:01:00Z","n":60,"bad":"2001-01-01"})"));
    const JsonObject o = doc.root().toObject();
    // Date(60) is sixty seconds past the point that secondsSince2001 counts from. So the ISO text
    // one minute after that point and the bare number 60 in that encoding both give it.
    EXPECT_EQ(o.date("iso", DateEncoding::iso8601), Date(60));
    EXPECT_EQ(o.date("n", DateEncoding::secondsSince2001), Date(60));
    EXPECT_EQ(o.date("n", DateEncoding::secondsSince1970), Date::fromSecondsSince1970(60));
    EXPECT_EQ(decodeFailure([&] { o.date("bad", DateEncoding::iso8601); }), JsonDecodeError::Kind::dataCorrupted);
    EXPECT_EQ(decodeFailure([&] { o.date("iso", DateEncoding::secondsSince2001); }), JsonDecodeError::Kind::typeMismatch);
}

TEST(JsonReader, DatesOutsideTheFourDigitYearsAreMalformed)
{
    // lastSecond lies half a second below year10000, which sits just past the end of the range.
    // firstSecond is the number the reader maps to Date::earliestSupported().
    const JsonDocument doc = JsonDocument::parse(QByteArray(
        R"({"farPast":-1e300,"farFuture":1e300,"year10000":253402300800,"lastSecond":253402300799.5,)"
        R"("firstSecond":-62167219200,"isoOffsetOut":"0000-01-01T00:30:00+01:00"})"));
    const JsonObject o = doc.root().toObject();
    using K = JsonDecodeError::Kind;
    for (const DateEncoding encoding : {DateEncoding::secondsSince1970, DateEncoding::secondsSince2001}) {
        SCOPED_TRACE(static_cast<int>(encoding));
        EXPECT_EQ(decodeFailure([&] { o.date("farPast", encoding); }), K::dataCorrupted);
        EXPECT_EQ(decodeFailure([&] { o.optionalDate("farFuture", encoding); }), K::dataCorrupted);
    }
    EXPECT_EQ(decodeFailure([&] { o.date("year10000", DateEncoding::secondsSince1970); }), K::dataCorrupted);
    EXPECT_EQ(o.date("lastSecond", DateEncoding::secondsSince1970), Date::fromSecondsSince1970(253402300799.5));
    EXPECT_EQ(o.date("firstSecond", DateEncoding::secondsSince1970), Date::earliestSupported());
    // The +01:00 offset moves 00:30 back to 23:30 on the day before, which falls into the year
    // before 0000. So the range check applies to the converted instant, not to the year as
    // written.
    EXPECT_EQ(decodeFailure([&] { o.date("isoOffsetOut", DateEncoding::iso8601); }), K::dataCorrupted);
}

TEST(JsonWriter, WritesInGivenOrderAndEscapes)
{
    JsonWriter w;
    w.beginObject();
    w.field("z", QStringLiteral("quote\" back\\ nl\n tab\t ctl\x01 日本"));
    w.field("a", 1);
    w.field("list", QList<int>{1, 2});
    w.optionalField("absent", std::optional<QString>());
    w.optionalField("present", std::optional<bool>(false));
    w.field("d", 0.1);
    w.field("whole", 90.0);
    w.field("id", QUuid(QStringLiteral("785a676b-a42a-46b9-8d45-6335f8b12837")));
    w.field("when", Date(60), DateEncoding::iso8601);
    w.key("empty");
    w.beginArray();
    w.endArray();
    w.endObject();
    EXPECT_EQ(QString::fromUtf8(w.bytes()),
              QStringLiteral(R"({"z":"quote\" back\\ nl\n tab\t ctl\u0001 日本","a":1,"list":[1,2],"present":false,)"
                             R"("d":0.1,"whole":90,"id":"785A676B-A42A-46B9-8D45-6335F8B12837",)"
                             R"("when":"2001-01-01T00:01:00Z","empty":[]})"));

    // What the writer produces, the reader takes back.
    const JsonDocument doc = JsonDocument::parse(w.bytes());
    EXPECT_EQ(doc.root().toObject().string("z"), QStringLiteral("quote\" back\\ nl\n tab\t ctl\x01 日本"));
}

TEST(JsonWriter, TextsAreEncodedLikeTheirUtf8Form)
{
    // lone holds a high surrogate and a low surrogate with a letter between them, so neither forms
    // a pair. The last case is a single high surrogate. Together they also compare how ill-formed
    // UTF-16 is written.
    QString lone;
    lone += QChar(0xD800);
    lone += u'a';
    lone += QChar(0xDC00);
    const QString cases[] = {
        QString(),
        QStringLiteral("plain ascii"),
        QStringLiteral("quote \" backslash \\ slash /"),
        QStringLiteral("\n\r\t\b\f\x01\x1f\x7f"),
        QStringLiteral("会議メモ é ß"),
        QStringLiteral("\U0001F1EF\U0001F1F5 \U0001F44D\U0001F3FD"),
        lone,
        QString(QChar(0xDBFF)),
    };
    // For each slash mode and text, writing the QString and writing its toUtf8 bytes must give
    // identical output. This means both value overloads escape the same way.
    for (const auto slashes : {JsonWriter::Slashes::plain, JsonWriter::Slashes::escaped}) {
        for (const QString &text : cases) {
            SCOPED_TRACE(text.toStdString());
            JsonWriter direct(slashes);
            direct.value(text);
            JsonWriter viaUtf8(slashes);
            const QByteArray utf8 = text.toUtf8();
            viaUtf8.value(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
            EXPECT_EQ(direct.bytes(), viaUtf8.bytes());
        }
    }
}

TEST(JsonWriter, NumbersReadBackExactly)
{
    // Each value must parse back equal under ==, which treats -0.0 as 0.0. The sign of negative
    // zero is checked separately below.
    for (double value : {0.0, -0.0, 1.0, 0.1, 1e21, 123456789.123456789, -978307200.5, 5e-324}) {
        const QByteArray text = JsonWriter::formatNumber(value);
        const JsonDocument doc = JsonDocument::parse(text);
        EXPECT_EQ(doc.root().toDouble(), value) << text.constData();
    }
    // Whole values print as plain digits with no exponent and no .0, and a fraction keeps only the
    // digits it needs.
    EXPECT_EQ(JsonWriter::formatNumber(1700000000.0), QByteArray("1700000000"));
    EXPECT_EQ(JsonWriter::formatNumber(-978307200.0), QByteArray("-978307200"));
    EXPECT_EQ(JsonWriter::formatNumber(1700000000.25), QByteArray("1700000000.25"));
}

TEST(JsonWriter, WholeNumbersBeyondSixtyFourBitsReadBack)
{
    // The reader takes integers only within 64 bits; larger whole doubles must not be written as
    // bare digits ("18446744073709551616"), or a stored credential or cache would not load again.
    for (double value : {18446744073709551616.0, 36893488147419103232.0, -18446744073709551616.0,
                         -9223372036854777856.0, 9223372036854775808.0, 18446744073709549568.0, 1e300,
                         -1.7976931348623157e308}) {
        const QByteArray text = JsonWriter::formatNumber(value);
        SCOPED_TRACE(text.constData());
        double back = 0;
        EXPECT_NO_THROW(back = JsonDocument::parse(text).root().toDouble());
        EXPECT_EQ(back, value);
    }
    // 9223372036854775808.0 still prints as bare digits. Its form differs from that of the larger
    // values in the loop above.
    EXPECT_EQ(JsonWriter::formatNumber(9223372036854775808.0), QByteArray("9223372036854775808"));

    // Negative zero keeps its sign, so the canonical form of a document is stable.
    EXPECT_TRUE(std::signbit(JsonDocument::parse(JsonWriter::formatNumber(-0.0)).root().toDouble()));
    EXPECT_EQ(JsonWriter::canonical(JsonWriter::canonical("[-0.0,-0]")), JsonWriter::canonical("[-0.0,-0]"));
}

TEST(JsonWriter, CanonicalFormSortsKeysAtEveryLevel)
{
    // a and b hold the same data, with keys in another order and with whitespace added. canonical
    // sorts object keys at every depth, keeps array order and drops whitespace, so both give one
    // byte string.
    const QByteArray a = R"({"b":{"y":1,"x":[{"d":null,"c":"t"}]},"a":true})";
    const QByteArray b = R"({ "a" : true, "b" : { "x" : [ { "c" : "t", "d" : null } ], "y" : 1 } })";
    EXPECT_EQ(JsonWriter::canonical(a), QByteArray(R"({"a":true,"b":{"x":[{"c":"t","d":null}],"y":1}})"));
    EXPECT_EQ(JsonWriter::canonical(a), JsonWriter::canonical(b));
}
