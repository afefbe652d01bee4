#pragma once

#include "app/dashboards/kit/ItemListLayout.h"
#include <QPointer>
#include <QWidget>

namespace tarvel {

// Shows the first of its alternative widgets whose ideal width (its size hint) fits the
// width it is given, and hides the others; the last one is shown when none fits.
class FirstFittingLayout : public ItemListLayout {
    Q_OBJECT
public:
    explicit FirstFittingLayout(QWidget* parent = nullptr);

    // Alternatives are tried in the order they are added.
    void addAlternative(QWidget* widget);
    // The index of the alternative shown at a width.
    int chosenIndex(int width) const;
    QWidget* chosen() const;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QWidget* alternative(int index) const;

    int m_shown = -1;
};

}  // namespace tarvel
