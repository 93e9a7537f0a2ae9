#pragma once

#include <QList>
#include <QString>

#include <iterator>

// Texts from outside that a view must show without laying all of them out: a megabyte of words,
// one character of 20,000 combining accents, 100,000 bidirectional controls, a Japanese title
// without a single space, and 100,000 short lines.
namespace LongOutsideText {

struct Input {
    const char *name;
    QString text;
};

inline QList<Input> inputs()
{
    const QString words = QStringLiteral("quarterly planning review with the whole team ");
    const char16_t controls[] = {0x202B, 0x202E, 0x2067, 0x202A, 0x202D, 0x2066, 0x2068, 0x200F, 0x200E};
    QString bidi;
    for (int i = 0; i < 100'000; ++i)
        bidi.append(QChar(controls[i % std::size(controls)]));
    return {
        {"megabyte of words", words.repeated(1'000'000 / words.size() + 1).left(1'000'000)},
        {"pile of combining accents", QStringLiteral("a") + QString(20'000, QChar(0x0301))},
        {"bidirectional controls", bidi},
        {"japanese without spaces", QStringLiteral("第三四半期の事業計画に関する全社合同会議と各部門の進捗報告").repeated(5'000)},
        {"short lines", QStringLiteral("行\n").repeated(100'000)},
    };
}

} // namespace LongOutsideText
