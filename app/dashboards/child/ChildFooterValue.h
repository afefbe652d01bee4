#pragma once

#include <QWidget>

namespace tarvel {

class DashboardLabel;

// One value of the child dashboard's footer: a small label over a monospaced value.
class ChildFooterValue : public QWidget {
    Q_OBJECT
public:
    ChildFooterValue(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValues(const QString& label, const QString& value);
    QString label() const;
    QString value() const;

private:
    DashboardLabel* m_label;
    DashboardLabel* m_value;
};

}  // namespace tarvel
