/*
 * Copies every member of a JSON object into a hash, with each UTF-8 key as a QString and each
 * value as its string.
 */
#include "AI/CloudStringMap.h"

#include "Support/Json.h"

CloudStringMap CloudStringMap::fromJson(const JsonValue &value)
{
    CloudStringMap map;
    for (const auto field : value.toObject()) {
        const std::string_view key = field.key;
        // QHash::insert replaces the earlier value, so a repeated key keeps its last value.
        map.values.insert(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                          JsonValue(field.value).toString());
    }
    return map;
}
