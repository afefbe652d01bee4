#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/link/MonitorAPIRecords.h"

#include <QList>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace tarvel {

class DashboardLabel;

// One running model of the parent: runtime, name with version, state, and on the right the
// size, CPU and memory figures it has.
class ChildModelRow : public QWidget {
    Q_OBJECT
public:
    ChildModelRow(const MonitorAPIModel& model, TarvelLocalization text, QWidget* parent = nullptr);

    const MonitorAPIModel& model() const { return m_model; }
    // Shows new figures in place; false, with nothing changed, when the model has another
    // number of figure lines than the row.
    bool setModel(const MonitorAPIModel& model, const TarvelLocalization& text);
    QString runtimeText() const;
    QString nameText() const;
    // The figures of the trailing column, top to bottom.
    QStringList figureTexts() const;

    // The shown name: the model's name looked up, with " (version)" when there is one.
    static QString displayName(const MonitorAPIModel& model, const TarvelLocalization& text);
    static QStringList figures(const MonitorAPIModel& model, const TarvelLocalization& text);
    // What a reader says of the row: name, base, each figure with its label, state.
    static QString spokenText(const MonitorAPIModel& model, const TarvelLocalization& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MonitorAPIModel m_model;
    DashboardLabel* m_runtime;
    DashboardLabel* m_name;
    QList<DashboardLabel*> m_figures;
};

// The parent's running models, in the order received, or a line saying none runs.
class ChildModelsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChildModelsPanel(TarvelLocalization text, QWidget* parent = nullptr);

    void setModels(const std::vector<MonitorAPIModel>& models);
    void retranslate();
    QList<ChildModelRow*> rows() const { return m_rows; }
    bool showsEmptyLine() const;

private:
    TarvelLocalization m_text;
    TarvelLanguage m_rowsLanguage;
    std::vector<MonitorAPIModel> m_models;
    DashboardLabel* m_heading;
    DashboardLabel* m_empty;
    QVBoxLayout* m_rowsLayout;
    QList<ChildModelRow*> m_rows;
};

}  // namespace tarvel
