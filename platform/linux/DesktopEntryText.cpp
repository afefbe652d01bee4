/*
 * Turns the text desktops write about applications into names that can be compared: key file
 * groups into maps, Exec lines into programs, systemd unit names into desktop-file ids.
 * keyFileGroup hands values back still escaped; programOf takes such a value, undoes its escapes,
 * splits it with execArguments and drops launchers through isLauncher. unitApplicationIds stands
 * apart, with an escape scheme of its own. Nothing but the constant launcher set outlives a call.
 */
#include "platform/linux/DesktopEntryText.h"

#include "platform/linux/SystemFiles.h"

#include <QSet>

namespace tarvel::desktop_entry {

QString baseName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QHash<QString, QString> keyFileGroup(std::string_view text, std::string_view group)
{
    QHash<QString, QString> values;
    bool inGroup = false;
    while (const auto next = linux_files::nextLine(text)) {
        std::string_view line = *next;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // The next header after the wanted group ends the search, so a later group of the same
        // name is not merged in. The size test makes the match exact: "Desktop Entry" has 13
        // characters, so its header must have 15.
        if (line.front() == '[') {
            if (inGroup)
                break;
            inGroup = line.size() == group.size() + 2 && line.substr(1, group.size()) == group
                      && line.back() == ']';
            continue;
        }
        if (!inGroup)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        // Blanks around the equals sign belong to neither side: "Name = Foo" gives "Name" and
        // "Foo". Those after the value went when the line was trimmed.
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        const QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        if (!values.contains(name))  // the first occurrence of a key wins
            values.insert(name, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
    return values;
}

QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Stepping past the escaped character keeps the second backslash of a pair from starting
        // another escape: \\s gives a backslash and an "s", not a blank.
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else
            out += next;
    }
    return out;
}

QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tells an empty quoted argument ("") from no argument at all, which current alone cannot:
    // both leave it empty.
    bool hasToken = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"')
                inQuotes = false;
            else if (c == u'\\' && i + 1 < exec.size())
                current += exec[++i];
            else
                current += c;
        } else if (c == u'"') {
            // Quotes do not end an argument, so --name="My App" stays one piece: --name=My App. A
            // quote that is never closed runs to the end of the line.
            inQuotes = true;
            hasToken = true;
        } else if (c == u' ' || c == u'\t') {
            if (hasToken)
                arguments << current;
            current.clear();
            hasToken = false;
        } else {
            current += c;
            hasToken = true;
        }
    }
    if (hasToken)
        arguments << current;
    return arguments;
}

bool isLauncher(const QString& program)
{
    static const QSet<QString> launchers = {
        QStringLiteral("sh"),      QStringLiteral("bash"),    QStringLiteral("dash"),
        QStringLiteral("zsh"),     QStringLiteral("env"),     QStringLiteral("python"),
        QStringLiteral("python3"), QStringLiteral("perl"),    QStringLiteral("java"),
        QStringLiteral("node"),    QStringLiteral("electron"), QStringLiteral("flatpak"),
        QStringLiteral("snap"),    QStringLiteral("xdg-open"), QStringLiteral("gio"),
        QStringLiteral("wine"),    QStringLiteral("mono"),    QStringLiteral("gjs"),
        QStringLiteral("pkexec"),  QStringLiteral("sudo"),
    };
    // Interpreters are installed under versioned names too ("python3.11", "perl5.36.0"),
    // and distributions ship desktop entries for those.
    QString name = baseName(program);
    if (launchers.contains(name))
        return true;
    // "python3.11" is not in the set, but loses "11", "." and "3" in turn and is found as
    // "python". A name made of digits and dots alone ends up empty and does not match.
    while (!name.isEmpty() && (name.back().isDigit() || name.back() == u'.'))
        name.chop(1);
    return launchers.contains(name);
}

QString programOf(const QString& exec)
{
    // The value's own escapes go first, since they wrap the quoting that execArguments reads.
    QStringList arguments = execArguments(unescapeValue(exec));
    // Must come before the launcher test, which lists "env" itself and would reject the whole
    // line. "env -u FOO BAR=1 /usr/bin/app %U" loses env, then -u with FOO, then BAR=1, leaving
    // /usr/bin/app.
    if (!arguments.isEmpty() && baseName(arguments.first()) == u"env") {
        arguments.removeFirst();
        while (!arguments.isEmpty()
               && (arguments.first().contains(u'=') || arguments.first().startsWith(u'-'))) {
            // "-u NAME" and "-C DIR" take the next argument with them.
            const QString option = arguments.takeFirst();
            if ((option == u"-u" || option == u"-C") && !arguments.isEmpty())
                arguments.removeFirst();
        }
    }
    if (arguments.isEmpty() || isLauncher(arguments.first()))
        return {};
    return arguments.first();
}

namespace {

// Undoes systemd's unit-name escaping ("\x2d" for "-").
QString unescapeUnitName(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape takes four characters, hence i + 3 must still be inside the text. When the two
        // after the "x" are not hexadecimal, the backslash is copied like any other character.
        if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x') {
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

QStringList unitApplicationIds(const QString& unit)
{
    if (!unit.startsWith(QStringLiteral("app-")))
        return {};
    QString rest = unit.mid(4);
    if (rest.endsWith(QStringLiteral(".scope"))) {
        rest.chop(6);
        // The last dash sets off the number of the scope. "app-1234.scope" has no dash left once
        // the prefix is gone, so it names no application.
        const qsizetype dash = rest.lastIndexOf(u'-');
        if (dash <= 0)
            return {};
        rest.truncate(dash);
    } else if (rest.endsWith(QStringLiteral(".service"))) {
        rest.chop(8);
        const qsizetype at = rest.indexOf(u'@');
        if (at >= 0)
            rest.truncate(at);
    } else {
        return {};
    }
    if (rest.isEmpty())
        return {};
    QStringList ids;
    // Splitting has to precede unescaping, while a plain dash can still only be a separator.
    // "app-gnome-org.foo\x2dbar-12.scope" is "gnome-org.foo\x2dbar" by now and gives
    // "org.foo-bar", then "gnome-org.foo-bar" in case the first part was no launcher.
    const qsizetype dash = rest.indexOf(u'-');
    if (dash > 0 && dash + 1 < rest.size())
        ids << unescapeUnitName(rest.mid(dash + 1));
    ids << unescapeUnitName(rest);
    return ids;
}

}  // namespace tarvel::desktop_entry
