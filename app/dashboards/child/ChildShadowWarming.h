#pragma once

#include "app/dashboards/kit/EmbossedSurface.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

class QWidget;

namespace tarvel {

// A raised surface's shadow is blurred the first time a surface of its corner radius (or, a
// small one, of its size) is painted, a few milliseconds each, and the child dashboard's
// cards come on screen together with the parent's first answer: every kind of shadow they
// cast would be blurred in the one turn of the event loop that shows it.
//
// Blurs, from when it is started, one kind of shadow per turn of the event loop: that of
// each surface beneath the dashboard, at its own size where that is fixed and otherwise at
// a size whose shadow is stretched from the blurred corners, so that the painted shadows
// later find theirs in the shared cache. It draws nothing anyone sees.
class ChildShadowWarming : public QObject {
    Q_OBJECT
public:
    explicit ChildShadowWarming(const QWidget& root, QObject* parent = nullptr);

    // Takes the surfaces beneath the root as they are now, and blurs one shadow a turn.
    void start();
    bool isDone() const { return m_started && m_next == m_casts.size(); }

signals:
    void finished();

private:
    struct Cast {
        QSizeF size;
        double cornerRadius;
        SurfaceShadow shadow;
        bool operator==(const Cast& other) const;
    };
    void warmNext();

    QPointer<const QWidget> m_root;
    std::vector<Cast> m_casts;
    std::size_t m_next = 0;
    bool m_started = false;
    QTimer m_turns;
};

}  // namespace tarvel
