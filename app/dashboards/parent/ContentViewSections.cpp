/*
 * Wraps the dashboard's sections in LiveSection, a holder widget that builds its section with one
 * callback and fills it with another. A maker hands over two lambdas: the first creates the
 * concrete widget, the second casts back to that type and pushes in figures read from the view.
 * The holder runs both in its constructor, then listens to contentChanged and either updates the
 * section in place or, when the language has moved, replaces it. The caller gets the holder, so
 * its place in an arrangement stays the same while the section inside is exchanged.
 */
#include "app/dashboards/parent/ContentViewSections.h"

#include "app/core/applications/AdditionalAIApplicationMonitor.h"
#include "app/core/LocalMonitor.h"
#include "app/dashboards/parent/AIApplicationSection.h"
#include "app/dashboards/parent/ContentView.h"
#include "app/dashboards/parent/EventsPanel.h"
#include "app/dashboards/parent/FooterView.h"
#include "app/dashboards/parent/MetricsGrid.h"
#include "app/dashboards/kit/FocusRing.h"
#include "app/dashboards/kit/SectionShadows.h"
#include "app/dashboards/parent/SystemOverviewCard.h"

#include <QVBoxLayout>

#include <functional>

namespace tarvel {
namespace {

// Holds one section and keeps it current: on every change of the dashboard the section is
// given the new figures; when the display language changes it is built anew, so the texts
// it set up once (headings, captions) follow too.
class LiveSection : public QWidget {
public:
    using Make = std::function<QWidget*(ContentView&)>;
    using Update = std::function<void(QWidget&, ContentView&)>;

    static inline const QString objectNamePrefix = QStringLiteral("section:");

    LiveSection(ContentView& view, const QString& name, Make make, Update update)
        : QWidget(&view), m_view(view), m_make(std::move(make)), m_update(std::move(update)), m_layout(new QVBoxLayout(this))
    {
        setObjectName(objectNamePrefix + name);
        setAttribute(Qt::WA_TranslucentBackground);
        m_layout->setContentsMargins(0, 0, 0, 0);
        // The first build runs while m_shadows is still null, which is why rebuild() tests that
        // pointer. The connection comes last, since refresh() uses m_shadows without a test.
        rebuild();
        m_shadows = new SectionShadows(this);
        connect(&view, &ContentView::contentChanged, this, &LiveSection::refresh);
    }

    // The pointer holds until the next language change, when rebuild() deletes the section, so
    // fetch it again rather than keep it.
    QWidget* section() const { return m_section; }

private:
    void rebuild()
    {
        // A section made anew in another language keeps the keyboard where it was.
        const FocusRing::Memo focus = m_section ? FocusRing::remember(m_section) : FocusRing::Memo{};
        // Deleting the widget also takes it out of m_layout and ends its event filter, so the new
        // section stands alone in the holder.
        delete m_section;
        m_language = m_view.localization().language();
        m_section = m_make(m_view);
        m_layout->addWidget(m_section);
        // The section's own size policy decides how the arrangement treats the holder, now
        // and whenever the section changes it.
        setSizePolicy(m_section->sizePolicy());
        m_section->installEventFilter(this);
        m_update(*m_section, m_view);
        if (m_shadows)
            m_shadows->adoptSurfaces();
        // Comes after m_update, so that widgets added by the update are already there to take the
        // focus.
        FocusRing::restore(m_section, focus);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is watched but not consumed: the base filter's result is returned, and the
        // section still handles its own layout request.
        if (watched == m_section && event->type() == QEvent::LayoutRequest && sizePolicy() != m_section->sizePolicy())
            setSizePolicy(m_section->sizePolicy());
        return QWidget::eventFilter(watched, event);
    }

    void refresh()
    {
        // rebuild() runs m_update itself, so the figures are written once on either path.
        if (m_view.localization().language() != m_language)
            rebuild();
        else
            m_update(*m_section, m_view);
        // An update can add cards, whose shadows the section then casts.
        m_shadows->adoptSurfaces();
    }

    ContentView& m_view;
    Make m_make;
    Update m_update;
    QVBoxLayout* m_layout;
    QWidget* m_section = nullptr;
    SectionShadows* m_shadows = nullptr;
    // The starting value is not relied on: the constructor's rebuild() overwrites it before
    // refresh() first compares it.
    TarvelLanguage m_language = TarvelLanguage::japanese;
};

std::vector<RunningAIModel> runningModels(const ContentView& view)
{
    const LocalMonitor* monitor = view.sources().monitor;
    return monitor ? monitor->runningModels() : std::vector<RunningAIModel>{};
}

std::vector<AdditionalAIApplicationStatus> additionalApplications(const ContentView& view)
{
    const AdditionalAIApplicationMonitor* applications = view.sources().additionalAIApplications;
    return applications ? applications->applications() : std::vector<AdditionalAIApplicationStatus>{};
}

// The spacing of the stack the overview's views stand in: 14 in the compact arrangement.
int overviewSpacing(const ContentView& view)
{
    return view.arrangement() == ContentView::Arrangement::compact ? 14 : 16;
}

}  // namespace

QWidget* ContentViewSections::makeSystemOverviewCard(ContentView& view)
{
    return new LiveSection(
        view, QStringLiteral("systemOverviewCard"), [](ContentView& v) { return new SystemOverviewCard(v.localization()); },
        [](QWidget& section, ContentView& v) {
            // The cast holds because a holder passes m_update the very widget its own m_make
            // returned. Keep both lambdas of a maker on the same type.
            static_cast<SystemOverviewCard&>(section).setValues(v.localMachine().name, v.snapshot());
        });
}

QWidget* ContentViewSections::makeMetricsGrid(ContentView& view)
{
    return new LiveSection(
        view, QStringLiteral("metricsGrid"), [](ContentView& v) { return new MetricsGrid(v.metrics(), v.localization()); },
        [](QWidget& section, ContentView& v) { static_cast<MetricsGrid&>(section).setMetrics(v.metrics()); });
}

QWidget* ContentViewSections::makeAIApplicationSection(ContentView& view)
{
    return new LiveSection(
        view, QStringLiteral("aiApplicationSection"), [](ContentView& v) { return new AIApplicationSection(v.localization(), overviewSpacing(v)); },
        [](QWidget& section, ContentView& v) {
            auto& ai = static_cast<AIApplicationSection&>(section);
            // Set on each update as well as at construction, so a switch to the compact
            // arrangement takes the spacing from 16 to 14 at the next contentChanged, without a
            // rebuild.
            ai.setSpacing(overviewSpacing(v));
            ai.setValues(MemoryPressurePanel::values(v.snapshot()),
                         AIApplicationSection::runningAIApplicationCards(runningModels(v), additionalApplications(v)));
        });
}

QWidget* ContentViewSections::makeEventsPanel(ContentView& view)
{
    return new LiveSection(
        view, QStringLiteral("eventsPanel"),
        [](ContentView& v) {
            const LocalMonitor* monitor = v.sources().monitor;
            return new EventsPanel(monitor ? monitor->events() : std::vector<MonitorEvent>{}, v.localization());
        },
        [](QWidget& section, ContentView& v) {
            // With no monitor the rows are left as they are. When the events are the same as those
            // shown, EventsPanel::setEvents() returns without touching a row, so calling it on
            // every change costs little.
            if (const LocalMonitor* monitor = v.sources().monitor)
                static_cast<EventsPanel&>(section).setEvents(monitor->events());
        });
}

QWidget* ContentViewSections::makeFooter(ContentView& view)
{
    return new LiveSection(
        view, QStringLiteral("footer"), [](ContentView& v) { return new FooterView(v.localization()); },
        [](QWidget& section, ContentView& v) {
            const Machine machine = v.localMachine();
            static_cast<FooterView&>(section).setValues(machine.address, v.snapshot());
        });
}

}  // namespace tarvel
