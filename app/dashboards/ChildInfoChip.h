#pragma once

#include <QWidget>

namespace tarvel {

class DashboardLabel;

// A small capsule of the host card: a label in the secondary colour, then its value.
class ChildInfoChip : public QWidget {
    Q_OBJECT
public:
    ChildInfoChip(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValues(const QString& label, const QString& value);
    QString label() const;
    QString value() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashboardLabel* m_label;
    DashboardLabel* m_value;
};

}  // namespace tarvel
