#include "app/dashboards/child/ChildFontWarming.h"

#include <QFontMetricsF>
#include <QWidget>

namespace tarvel {

QList<QFont> ChildFontWarming::warm(const QWidget& root)
{
    // Printable ASCII, the arrows and ellipsis of figures and cut texts, then hiragana,
    // katakana, a kanji and the full-width punctuation of Japanese texts: each script is
    // shaped in a fallback font of its own, found and opened the first time it is met.
    static const QString sample = [] {
        QString text;
        for (char16_t c = u' '; c <= u'~'; ++c)
            text += QChar(c);
        return text + QStringLiteral("↑↓…あア漢、。（）ー・");
    }();
    QList<QFont> fonts;
    const auto warmOnce = [&fonts](const QFont& font) {
        if (fonts.contains(font))
            return;
        fonts.append(font);
        QFontMetricsF(font).horizontalAdvance(sample);
    };
    warmOnce(root.font());
    for (const QWidget* widget : root.findChildren<QWidget*>())
        warmOnce(widget->font());
    return fonts;
}

}  // namespace tarvel
