#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace tarvel {

// One application the user is running, as the desktop knows it.
struct RunningApplication {
    // The desktop-file id ("org.gnome.Terminal"), or the Flatpak application id.
    QString bundleIdentifier;
    // The entry's Name; empty when the application has no desktop entry.
    QString localizedName;
    // The lowest process id among the application's processes.
    qint64 processIdentifier = 0;
    // The folder the application is installed in; empty when unknown.
    QString bundleURL;
    // The version the application's package declares; empty when its packaging says none.
    QString bundleVersion{};

    bool operator==(const RunningApplication&) const = default;
};

// The applications running right now, one entry per application, ordered by process id.
class RunningApplications {
public:
    virtual ~RunningApplications() = default;
    virtual std::vector<RunningApplication> runningApplications() = 0;
};

}  // namespace tarvel
