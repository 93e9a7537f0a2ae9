#pragma once

#include "FuzzTarget.h"

#include "Support/Json.h"
#include "Support/JsonWriter.h"

#include <optional>

// Helpers of the targets that decode JSON records.
namespace Fuzz {

// The input as one JSON document, or none when it is not JSON.
inline std::optional<JsonDocument> parseJson(const uint8_t *data, size_t size)
{
    try {
        return JsonDocument::parse(std::string_view(reinterpret_cast<const char *>(data), size));
    } catch (const JsonDecodeError &) {
        return std::nullopt;
    }
}

// A decoded record must encode and decode to an equal record.
template <typename T>
void expectReadsBack(const T &value, std::string_view what)
{
    expectEqual(value, decodeJson<T>(encodeJson(value)), what);
}

// The same for records whose dates count from the epoch the writer chooses.
template <typename T>
void expectReadsBack(const T &value, DateEncoding dates, std::string_view what)
{
    JsonWriter writer;
    value.writeJson(writer, dates);
    const JsonDocument again = JsonDocument::parse(writer.bytes());
    expectEqual(value, T::fromJson(again.root(), dates), what);
}

// Decodes root as T; when it decodes, it must read back.
template <typename T, typename... Dates>
void roundTrips(const JsonValue &root, std::string_view what, Dates... dates)
{
    std::optional<T> value;
    try {
        value = T::fromJson(root, dates...);
    } catch (const JsonDecodeError &) {
        return;
    }
    expectReadsBack(*value, dates..., what);
}

// Decodes root as T, for records the program reads and never writes.
template <typename T>
void decodes(const JsonValue &root)
{
    try {
        T::fromJson(root);
    } catch (const JsonDecodeError &) {
    }
}

} // namespace Fuzz
