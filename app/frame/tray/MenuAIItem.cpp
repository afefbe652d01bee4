/*
 * Turns a machine's AI models and detected applications into the entries of one list. Both
 * overloads go through one template, so the two model types must offer the same id, name and
 * runtime fields. Models are added before applications and duplicates are dropped last, so a model
 * wins over an application of the same title.
 */
#include "app/frame/tray/MenuAIItem.h"

#include "app/core/texts/TarvelLocalization.h"
#include "platform/WatchedAIApplications.h"

#include <QSet>

namespace tarvel {

namespace {

// The runtime has to equal the service's key, whereas the name need only contain the word; letter
// case is ignored in both.
bool isCodex(const QString& runtime, const QString& name)
{
    return runtime.compare(WatchedAIApplications::codexService().key, Qt::CaseInsensitive) == 0 || name.contains(u"Codex", Qt::CaseInsensitive);
}

template <typename Model>
MenuAIItem modelItem(const Model& model)
{
    QString title;
    // Models of one runtime get the same title, so only the first of them stays in the list.
    if (isCodex(model.runtime, model.name))
        title = QStringLiteral("Codex");
    else
        title = model.runtime.isEmpty() ? model.name : model.runtime;
    // The prefix keeps a model and an application with equal ids apart.
    return {QStringLiteral("model:") + model.id, title, model.name};
}

template <typename Model>
std::vector<MenuAIItem> itemsOf(const std::vector<Model>& models,
                                const std::vector<AdditionalAIApplicationStatus>& applications,
                                const TarvelLocalization& text)
{
    std::vector<MenuAIItem> items;
    for (const Model& model : models)
        items.push_back(modelItem(model));
    for (const AdditionalAIApplicationStatus& application : applications) {
        if (application.isRunning)
            items.push_back({QStringLiteral("application:") + application.id, application.displayName,
                             text.localized(QStringLiteral("アプリを検出"))});
    }
    return MenuAIItem::uniqueByTitle(items);
}

}  // namespace

std::vector<MenuAIItem> MenuAIItem::uniqueByTitle(const std::vector<MenuAIItem>& items)
{
    std::vector<MenuAIItem> kept;
    QSet<QString> seen;
    for (const MenuAIItem& item : items) {
        // The lower-case key is only for comparing: of "Alpha" and "ALPHA" the first stays, with
        // its own spelling.
        const QString key = item.title.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(item);
    }
    return kept;
}

std::vector<MenuAIItem> menuAIItems(const std::vector<RunningAIModel>& models,
                                    const std::vector<AdditionalAIApplicationStatus>& applications,
                                    const TarvelLocalization& text)
{
    return itemsOf(models, applications, text);
}

std::vector<MenuAIItem> menuAIItems(const std::vector<MonitorAPIModel>& models,
                                    const std::vector<AdditionalAIApplicationStatus>& applications,
                                    const TarvelLocalization& text)
{
    return itemsOf(models, applications, text);
}

}  // namespace tarvel
