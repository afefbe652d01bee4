// Desktop entries and Flatpak key files, and the unit names desktops start applications in.
#include "platform/linux/DesktopEntryText.h"

#include <cstdint>
#include <string_view>

using namespace tarvel::desktop_entry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Each group is looked up in the same bytes, and each value found goes through all three value
    // readers, whatever its key.
    for (const char* group : {"Desktop Entry", "Application", "Instance"}) {
        const QHash<QString, QString> keys = keyFileGroup(text, group);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            (void)unescapeValue(it.value());
            (void)execArguments(it.value());
            (void)programOf(it.value());
        }
    }
    // The whole input also serves as a single name, so these functions get text that never passed
    // the key-file reader.
    const QString whole = QString::fromUtf8(text.data(), qsizetype(text.size()));
    (void)unitApplicationIds(whole);
    (void)isLauncher(whole);
    (void)baseName(whole);
    return 0;
}
