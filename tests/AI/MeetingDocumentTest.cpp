/*
 * Checks three things against a fake transport. First, the MeetingDocumentJSON value tree:
 * reading, writing and its equality rules. Second, the decoding and encoding of cloud document
 * records, pages and mutations. Third, the URLs the store builds for document pages and single
 * documents. The document tests read JSON text into values and write values back to compare exact
 * bytes. The DocumentAPI fixture connects a store to the fake server and clears the request log
 * first, so each test inspects only the requests it caused.
 */
#include "CloudFixture.h"

#include "AI/MeetingCloudDocument.h"
#include "Support/Json.h"
#include "Support/JsonWriter.h"
#include "Support/UuidText.h"

namespace {

// Parses text and converts its root. Paired with write, it lets a value go through text and back.
MeetingDocumentJSON read(const char *json)
{
    const JsonDocument document = JsonDocument::parse(QByteArray(json));
    return MeetingDocumentJSON::fromJson(document.root());
}

QByteArray write(const MeetingDocumentJSON &value)
{
    JsonWriter writer;
    value.writeJson(writer);
    return writer.take();
}

TEST(MeetingDocumentJSON, ReadsEveryCaseAndWritesItBack)
{
    // One value of each kind: an integer, a bool, a string, a null and a nested object holding a
    // fractional number.
    const MeetingDocumentJSON value = read(R"({"a": [1, true, "x", null, {"b": 2.5}]})");
    ASSERT_EQ(value.kind(), MeetingDocumentJSON::Kind::object);
    const MeetingDocumentJSON *a = value.member(u"a");
    ASSERT_TRUE(a && a->arrayValue());
    const auto &items = *a->arrayValue();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].numberValue(), 1.0);
    EXPECT_EQ(items[1].boolValue(), true);
    EXPECT_EQ(*items[2].stringValue(), QStringLiteral("x"));
    EXPECT_EQ(items[3].kind(), MeetingDocumentJSON::Kind::null);
    EXPECT_EQ(items[4].member(u"b")->numberValue(), 2.5);

    // Writing drops the input's spaces, keeps member and array order, and writes the number 1
    // without a fraction.
    EXPECT_EQ(write(value), QByteArray(R"({"a":[1,true,"x",null,{"b":2.5}]})"));
    EXPECT_EQ(read(write(value).constData()), value);
}

// Objects compare as maps where order is ignored and the later duplicate wins. Arrays compare by
// position and numbers by value. Kinds never match across types. Strings and member names compare
// after canonical normalisation, so precomposed U+00E9 equals e followed by U+0301.
TEST(MeetingDocumentJSON, EqualityRules)
{
    struct Case {
        const char *name;
        const char *a;
        const char *b;
        bool equal;
    };
    const Case cases[] = {
        {"member_order_not_kept", R"({"a":1,"b":[2,3]})", R"({"b":[2,3],"a":1})", true},
        {"array_order_kept", "[1,2]", "[2,1]", false},
        {"number_text_form_not_kept", "[1, 1.0, 100]", "[1.0, 1, 1e2]", true},
        {"true_is_not_one", "true", "1", false},
        {"one_is_not_text", "1", "\"1\"", false},
        {"null_is_not_false", "null", "false", false},
        {"canonical_text", "\"caf\\u00e9\"", "\"cafe\\u0301\"", true},
        {"canonical_member_name", R"({"caf\u00e9":1})", R"({"cafe\u0301":1})", true},
        {"different_text", "\"a\"", "\"A\"", false},
        {"extra_member", R"({"a":1})", R"({"a":1,"b":null})", false},
        {"later_duplicate_wins", R"({"a":1,"a":2})", R"({"a":2})", true},
        {"nested_difference", R"({"a":{"b":[1,{"c":true}]}})", R"({"a":{"b":[1,{"c":false}]}})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.a) == read(c.b), c.equal);
    }
}

// A missing body and a null body both decode to no body, and encoding leaves the member out
// instead of writing null. The lower-case id is written back upper-case, and updatedAt keeps its
// fraction.
TEST(MeetingCloudDocument, BodyNullOrMissingIsAbsentAndNeverWritten)
{
    const char *withoutBody = R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","revision":3,"deleted":true,"updatedAt":1700000000.5})";
    const char *nullBody = R"({"id":"6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D","revision":3,"deleted":true,"updatedAt":1700000000.5,"body":null})";
    const auto a = decodeJson<MeetingCloudDocument>(withoutBody);
    const auto b = decodeJson<MeetingCloudDocument>(nullBody);
    EXPECT_FALSE(a.body);
    EXPECT_EQ(a, b);
    EXPECT_EQ(encodeJson(a), QByteArray(R"({"id":"6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D","revision":3,"deleted":true,"updatedAt":1700000000.5})"));

    MeetingCloudDocument later = a;
    // updatedAt takes part in equality, so moving it by one second makes the records differ.
    later.updatedAt += 1;
    EXPECT_NE(a, later);

    const auto withBody = decodeJson<MeetingCloudDocument>(
        R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","revision":4,"deleted":false,"updatedAt":2,"body":{"title":"定例","segments":[]}})");
    // A document with a body round-trips through encode and decode unchanged.
    EXPECT_EQ(decodeJson<MeetingCloudDocument>(encodeJson(withBody)), withBody);
}

// The records lack revision, have a fractional revision, a non-UUID id, or a string for deleted.
// Each must throw instead of defaulting the field.
TEST(MeetingCloudDocument, MalformedRecordsFailWhole)
{
    const char *documents[] = {
        R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","deleted":false,"updatedAt":1})",
        R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","revision":1.5,"deleted":false,"updatedAt":1})",
        R"({"id":"not-a-uuid","revision":1,"deleted":false,"updatedAt":1})",
        R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","revision":1,"deleted":"no","updatedAt":1})",
    };
    for (const char *json : documents) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decodeJson<MeetingCloudDocument>(json), JsonDecodeError);
    }
    // A page requires items, while nextCursor may be missing or null and both give no cursor.
    EXPECT_THROW(decodeJson<MeetingCloudDocumentPage>(R"({"nextCursor":"x"})"), JsonDecodeError);
    EXPECT_TRUE(decodeJson<MeetingCloudDocumentPage>(R"({"items":[]})").items.isEmpty());
    EXPECT_FALSE(decodeJson<MeetingCloudDocumentPage>(R"({"items":[],"nextCursor":null})").nextCursor);
}

TEST(MeetingDocumentMutation, DeleteIsAMutationWithoutBody)
{
    MeetingDocumentMutation deletion;
    deletion.operationID = *UuidText::parse(std::string_view("11111111-2222-4333-8444-555555555555"));
    deletion.baseRevision = 7;
    EXPECT_EQ(deletion.method(), QByteArray("DELETE"));
    EXPECT_EQ(encodeJson(deletion), QByteArray(R"({"operationID":"11111111-2222-4333-8444-555555555555","baseRevision":7})"));

    MeetingDocumentMutation change = deletion;
    change.body = read(R"({"name":"ガイド"})");
    EXPECT_EQ(change.method(), QByteArray("PUT"));
    EXPECT_EQ(decodeJson<MeetingDocumentMutation>(encodeJson(change)), change);
    // Two default mutations differ, so each new one carries a fresh operation id.
    EXPECT_NE(MeetingDocumentMutation().operationID, MeetingDocumentMutation().operationID);
}

class DocumentAPI : public CloudFixture {
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        connectServer();
        // Clearing after connectServer leaves only each test's own requests in the log.
        transport->log.clear();
    }
};

// Without a cursor the URL has no query at all. With one, after= is added and the cursor is
// percent-encoded, including reserved characters and space. An empty cursor gives a bare after=,
// and non-ASCII text is encoded as its UTF-8 bytes.
TEST_F(DocumentAPI, PagePathsCarryTheKindAndAnEncodedCursor)
{
    transport->on("GET", "/v1/documents/meetings", 200, R"({"items":[]})");
    transport->on("GET", "/v1/documents/guides", 200, R"({"items":[],"nextCursor":"n"})");
    EXPECT_FALSE(TestSupport::run(store->documentPage(MeetingDocumentKind::meetings, std::nullopt)).nextCursor);
    EXPECT_EQ(transport->log.last().url.toString(QUrl::FullyEncoded), QStringLiteral("https://server.test/v1/documents/meetings"));

    const struct {
        QString cursor;
        const char *query;
    } cursors[] = {
        {QStringLiteral("abc"), "after=abc"},
        {QString(), "after="},
        {QStringLiteral("a&b=c#d/e?f%g h"), "after=a%26b%3Dc%23d%2Fe%3Ff%25g%20h"},
        {QStringLiteral("次"), "after=%E6%AC%A1"},
    };
    for (const auto &c : cursors) {
        SCOPED_TRACE(c.query);
        const auto page = TestSupport::run(store->documentPage(MeetingDocumentKind::guides, c.cursor));
        EXPECT_EQ(page.nextCursor, QStringLiteral("n"));
        EXPECT_EQ(transport->log.last().url.path(), QStringLiteral("/v1/documents/guides"));
        EXPECT_EQ(transport->log.last().url.query(QUrl::FullyEncoded), QString::fromLatin1(c.query));
    }
}

TEST_F(DocumentAPI, DocumentPathUsesTheUpperCaseId)
{
    const QUuid id = *UuidText::parse(std::string_view("6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d"));
    // documentPath has no leading slash or /v1 prefix; the request itself goes to /v1/ followed by
    // that path.
    EXPECT_EQ(RIRavedStore::documentPath(MeetingDocumentKind::guides, id),
              QStringLiteral("documents/guides/6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D"));
    transport->on("GET", "/v1/documents/meetings/6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D", 200,
                  R"({"id":"6f1c1f0e-9b7a-4a53-8c1e-2d3f4a5b6c7d","revision":2,"deleted":false,"updatedAt":5,"body":{"a":1}})");
    const MeetingCloudDocument document = TestSupport::run(store->document(MeetingDocumentKind::meetings, id));
    EXPECT_EQ(document.id, id);
    EXPECT_EQ(document.revision, 2);
    EXPECT_EQ(*document.body, read(R"({"a":1})"));

    // A conflict on a write reaches the document sync with its status.
    transport->on("PUT", "/v1/documents/meetings/6F1C1F0E-9B7A-4A53-8C1E-2D3F4A5B6C7D", 409, R"({"error":"conflict"})");
    MeetingDocumentMutation mutation;
    mutation.body = read("{}");
    const auto error = errorAs<CloudError>(failure(store->send<MeetingCloudDocument>(
        mutation.method(), RIRavedStore::documentPath(MeetingDocumentKind::meetings, id), encodeJson(mutation),
        std::nullopt, std::nullopt)));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->httpStatus(), 409);
}

} // namespace
