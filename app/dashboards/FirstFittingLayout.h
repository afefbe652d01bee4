#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace tarvel {

// Shows the first of its alternative widgets whose ideal width (its size hint) fits the
// width it is given, and hides the others; the last one is shown when none fits.
class FirstFittingLayout : public QLayout {
    Q_OBJECT
public:
    explicit FirstFittingLayout(QWidget* parent = nullptr);
    ~FirstFittingLayout() override;

    // Alternatives are tried in the order they are added.
    void addAlternative(QWidget* widget);
    // The index of the alternative shown at a width.
    int chosenIndex(int width) const;
    QWidget* chosen() const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QWidget* alternative(int index) const;

    QList<QLayoutItem*> m_items;
    int m_shown = -1;
};

}  // namespace tarvel
