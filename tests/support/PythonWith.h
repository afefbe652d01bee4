#pragma once

#include <QProcess>
#include <QString>

namespace tarvel::test {

// A python 3 that can import the given modules (a line of python, e.g. "import dbusmock"),
// for the stand-ins written in python; empty when none can, and the test then skips.
inline QString pythonWith(const QString& imports)
{
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), imports});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return candidate;
    }
    return QString();
}

// A python with the D-Bus bindings, for the stand-in services (fixtures/services); looked for
// once.
inline QString pythonWithDBus()
{
    static const QString found = pythonWith(QStringLiteral("import dbus, dbus.service; from gi.repository import GLib"));
    return found;
}

}  // namespace tarvel::test
