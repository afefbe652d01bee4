#pragma once

#include <QLayout>
#include <QList>

namespace tarvel {

// A layout that keeps its items in one list, in the order added, and owns them; subclasses
// measure and place them.
class ItemListLayout : public QLayout {
    Q_OBJECT
public:
    explicit ItemListLayout(QWidget* parent = nullptr);
    ~ItemListLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

protected:
    QList<QLayoutItem*> m_items;
};

}  // namespace tarvel
