#include "app/dashboards/child/ChildFontWarming.h"

#include <QFontMetricsF>
#include <QWidget>

namespace tarvel {

ChildFontWarming::ChildFontWarming(const QWidget& root, QObject* parent) : QObject(parent)
{
    const auto add = [this](const QFont& font) {
        if (!m_fonts.contains(font))
            m_fonts.append(font);
    };
    add(root.font());
    for (const QWidget* widget : root.findChildren<QWidget*>())
        add(widget->font());
    connect(&m_turns, &QTimer::timeout, this, &ChildFontWarming::warmNext);
    m_turns.start(0);
}

void ChildFontWarming::warmNext()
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
    if (isDone())
        return;
    QFontMetricsF(m_fonts[m_next++]).horizontalAdvance(sample);
    if (isDone()) {
        m_turns.stop();
        emit finished();
    }
}

}  // namespace tarvel
