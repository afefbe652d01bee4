#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tarvel {

// A raised pill of the dashboard header: a symbol, a title and, for menus, a chevron, on the
// base surface, 38 high and as wide as its content.
class HeaderPill : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int pillHeight = 38;

    HeaderPill(const QString& icon, const QString& title, bool showsChevron, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    // The surface's colour; the base colour unless set.
    void setFill(const QColor& fill);
    const QColor& fill() const { return m_fill; }
    void setIcon(const QString& icon);
    // The colour of the symbol, title and chevron; the primary text colour unless set.
    void setColour(const QColor& colour);
    const QColor& colour() const { return m_colour; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_title;
    bool m_showsChevron;
    QColor m_fill;
    QColor m_colour;
};

}  // namespace tarvel
