#include "Support/Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <limits>

namespace Color {
namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads a hexadecimal number from the start of the text the lenient way: leading white space
// skipped, "0x" optional, stop at the first other character, saturate instead of wrapping.
quint64 scanHex(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')
        && hexDigit(text[i + 2]) >= 0)
        i += 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            value = std::numeric_limits<quint64>::max();
        else
            value = (value << 4) | static_cast<quint64>(digit);
    }
    return value;
}

} // namespace

QColor fromHex(QStringView text)
{
    QStringView digits = text.trimmed();
    while (digits.startsWith(u'#'))
        digits = digits.sliced(1);
    while (digits.endsWith(u'#'))
        digits.chop(1);
    const quint64 value = scanHex(digits);
    return QColor::fromRgb(
        static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF));
}

} // namespace Color

namespace ZodaduZodov {

const QColor &accent()
{
    static const QColor color = Color::fromHex(u"#5B5BD6");
    return color;
}

} // namespace ZodaduZodov

namespace SorvelTypography {
namespace {

QString findNotoFamily()
{
    // Debian packages the font as "Noto Sans CJK JP"; both names stand for the same design.
    const QStringList families = QFontDatabase::families();
    for (const QString &name : {QStringLiteral("Noto Sans JP"), QStringLiteral("Noto Sans CJK JP")})
        if (families.contains(name, Qt::CaseInsensitive))
            return name;
    return QString();
}

QString notoFamily()
{
    // The font database needs the GUI application; without one (a tool, a test of plain logic)
    // nothing is installed as far as we know, and nothing is remembered.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QString();
    static const QString family = findNotoFamily();
    return family;
}

} // namespace

QFont font(QFont base, int points, QFont::Weight weight)
{
    base.setPixelSize(points);
    base.setWeight(weight);
    return base;
}

bool hasNotoSansJP()
{
    return !notoFamily().isEmpty();
}

QFont baseFont()
{
    QFont base;
    if (hasNotoSansJP())
        base = QFont(notoFamily());
    else if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return font(base, body);
}

} // namespace SorvelTypography
