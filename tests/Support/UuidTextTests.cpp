/*
 * Checks UuidText, which writes a QUuid as 36 hyphenated hex characters in upper or lower case and
 * parses that form back from a std::string_view or a QString.
 */
#include "Support/UuidText.h"

#include <gtest/gtest.h>

TEST(UuidText, WritesUpperAndLowerCase36Characters)
{
    const QUuid uuid(QStringLiteral("785a676b-a42a-46b9-8d45-6335f8b12837"));
    EXPECT_EQ(UuidText::upper(uuid), QStringLiteral("785A676B-A42A-46B9-8D45-6335F8B12837"));
    EXPECT_EQ(UuidText::lower(uuid), QStringLiteral("785a676b-a42a-46b9-8d45-6335f8b12837"));
    EXPECT_EQ(UuidText::upperUtf8(uuid), QByteArray("785A676B-A42A-46B9-8D45-6335F8B12837"));
}

TEST(UuidText, ReadsEitherCaseAndNothingElse)
{
    struct Case {
        const char *text;
        bool valid;
    };
    // Only the bare 8-4-4-4-12 form parses, with hex digits in any mix of case; braces, missing
    // hyphens, 35 or 37 characters, an underscore, a G or a leading space each fail.
    const Case cases[] = {
        {"785A676B-A42A-46B9-8D45-6335F8B12837", true},
        {"785a676b-a42a-46b9-8d45-6335f8b12837", true},
        {"785a676B-A42a-46B9-8d45-6335F8B12837", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"{785A676B-A42A-46B9-8D45-6335F8B12837}", false},
        {"785A676BA42A46B98D456335F8B12837", false},
        {"785A676B-A42A-46B9-8D45-6335F8B1283", false},
        {"785A676B-A42A-46B9-8D45-6335F8B128377", false},
        {"785A676B-A42A-46B9-8D45_6335F8B12837", false},
        {"785A676G-A42A-46B9-8D45-6335F8B12837", false},
        {" 785A676B-A42A-46B9-8D45-6335F8B1283", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = UuidText::parse(std::string_view(c.text));
        EXPECT_EQ(parsed.has_value(), c.valid);
        // The QString overload must agree with the string_view one on every case.
        EXPECT_EQ(UuidText::parse(QString::fromLatin1(c.text)).has_value(), c.valid);
        if (parsed) {
            // Parsing and writing in upper case round-trip: the text comes back upper-cased.
            EXPECT_EQ(UuidText::upper(*parsed), QString::fromLatin1(c.text).toUpper());
        }
    }
    // The last digit here is a full-width seven, which the QString overload must not read as a hex
    // digit.
    EXPECT_FALSE(UuidText::parse(QStringLiteral("785A676B-A42A-46B9-8D45-6335F8B1283７")).has_value());
}
