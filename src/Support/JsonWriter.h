#pragma once

#include "Support/Date.h"
#include "Support/DateCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <concepts>
#include <optional>
#include <string_view>
#include <vector>

class JsonWriter;

template <typename T>
concept JsonWritable = requires(const T &value, JsonWriter &writer) { value.writeJson(writer); };

// Records holding dates whose epoch the format chooses (meeting files and cloud requests).
template <typename T>
concept JsonWritableWithDates =
    requires(const T &value, JsonWriter &writer, DateEncoding dates) { value.writeJson(writer, dates); };

// Writes compact JSON in the order the caller gives (records write their fields in declaration
// order). UUIDs are written upper case. Optional fields that are absent are left out.
class JsonWriter {
public:
    // Slashes in strings are written "\/" when asked (the form some stored files keep).
    enum class Slashes { plain, escaped };

    explicit JsonWriter(Slashes slashes = Slashes::plain);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(std::string_view utf8);
    void value(const char *utf8) { value(std::string_view(utf8)); }
    void value(const QString &text);
    void value(bool flag);
    void value(int number) { value(static_cast<qint64>(number)); }
    void value(qint64 number);
    void value(double number);
    void value(const QUuid &uuid);
    void value(Date date, DateEncoding encoding);
    void nullValue();
    // Inserts already-encoded JSON as one value.
    void rawValue(std::string_view json);

    template <JsonWritable T>
    void value(const T &record)
    {
        record.writeJson(*this);
    }

    template <JsonWritableWithDates T>
    void value(const T &record, DateEncoding dates)
    {
        record.writeJson(*this, dates);
    }

    template <typename T>
    void value(const QList<T> &list)
    {
        beginArray();
        for (const T &element : list)
            value(element);
        endArray();
    }

    template <JsonWritableWithDates T>
    void value(const QList<T> &list, DateEncoding dates)
    {
        beginArray();
        for (const T &element : list)
            element.writeJson(*this, dates);
        endArray();
    }

    template <typename T>
    void field(std::string_view name, const T &v)
    {
        key(name);
        value(v);
    }
    // A date, or a record or list of records holding dates.
    template <typename T>
    void field(std::string_view name, const T &v, DateEncoding encoding)
    {
        key(name);
        value(v, encoding);
    }

    template <typename T>
    void optionalField(std::string_view name, const std::optional<T> &v)
    {
        if (v)
            field(name, *v);
    }
    template <typename T>
    void optionalField(std::string_view name, const std::optional<T> &v, DateEncoding encoding)
    {
        if (v)
            field(name, *v, encoding);
    }

    // Room for this many bytes in all, so a large document is not copied while it grows.
    void reserve(qsizetype bytes);

    const QByteArray &bytes() const;
    QByteArray take();

    // Re-encodes JSON with every object's keys sorted by their UTF-8 bytes: a canonical form for
    // hashing. Throws JsonDecodeError when the input is not JSON.
    static QByteArray canonical(const QByteArray &json);

    // Appends a JSON string literal for the text to out.
    static void appendEscaped(QByteArray &out, std::string_view utf8, Slashes slashes = Slashes::plain);

    // Shortest text that reads back as the same double ("0.1", "90", "1e+21"); whole numbers
    // below 1e15 are written with all their digits ("1700000000"), whole numbers beyond 64-bit
    // integers with an exponent. Infinities and NaN, which JSON cannot hold, are written as 0.
    static QByteArray formatNumber(double number);

private:
    void beforeValue();
    // Room for n more bytes after the output; put() and finishAt() take what was written.
    char *room(qsizetype n)
    {
        if (m_used + n > m_out.size())
            grow(n);
        return m_out.data() + m_used;
    }
    void grow(qsizetype n);
    void finishAt(const char *end) { m_used = end - m_out.constData(); }
    void put(char c)
    {
        *room(1) = c;
        ++m_used;
    }
    void put(std::string_view bytes);
    void putEscaped(std::string_view utf8);
    // Writes into out (at least kNumberRoom bytes) and answers the length.
    static constexpr qsizetype kNumberRoom = 32;
    static qsizetype formatNumberInto(double number, char *out);

    // The first m_used bytes are the output; the rest is room to write into (Qt would copy the
    // whole buffer on many small appends).
    mutable QByteArray m_out;
    qsizetype m_used = 0;
    std::vector<bool> m_needsComma;
    bool m_afterKey = false;
    Slashes m_slashes = Slashes::plain;
};

// Encodes one record with its writeJson.
template <JsonWritable T>
QByteArray encodeJson(const T &record)
{
    JsonWriter writer;
    record.writeJson(writer);
    return writer.take();
}

template <JsonWritableWithDates T>
QByteArray encodeJson(const T &record, DateEncoding dates)
{
    JsonWriter writer;
    record.writeJson(writer, dates);
    return writer.take();
}
