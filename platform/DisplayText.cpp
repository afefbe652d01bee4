#include "platform/DisplayText.h"

#include <QList>

#include <algorithm>

namespace tarvel {

namespace {

bool reordersText(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isShown(char32_t c)
{
    return QChar::category(c) != QChar::Other_Control && !reordersText(c) && c != QChar::ReplacementCharacter
           && QChar::category(c) != QChar::Other_Surrogate;
}

}  // namespace

QString displayText(QStringView text, qsizetype maximumLength)
{
    // Whatever is removed may make a text longer than it shows; past this much of it, the
    // rest is a hostile filler and is not looked at.
    const qsizetype looked = std::min(text.size(), 16 * maximumLength + 64);
    QString clean;
    clean.reserve(std::min(looked, 2 * maximumLength));
    qsizetype characters = 0;
    // Unpaired surrogates come out as U+FFFD.
    for (const char32_t c : text.first(looked).toUcs4()) {
        if (characters == maximumLength)
            break;
        if (!isShown(c) || (clean.isEmpty() && QChar::isSpace(c)))
            continue;
        clean.append(QChar::fromUcs4(c));
        ++characters;
    }
    return clean.trimmed();
}

}  // namespace tarvel
