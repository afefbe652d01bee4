#pragma once

#include "app/dashboards/kit/TintedCapsule.h"

namespace tarvel {

class DashboardLabel;

// A small capsule of the host card: a label in the secondary colour, then its value.
class ChildInfoChip : public TintedCapsule {
    Q_OBJECT
public:
    ChildInfoChip(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValues(const QString& label, const QString& value);
    QString label() const;
    QString value() const;

private:
    DashboardLabel* m_label;
    DashboardLabel* m_value;
};

}  // namespace tarvel
