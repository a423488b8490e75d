/*
 * Builds a desktop entry as text and keeps it in, or removes it from, the user's autostart folder.
 * install() runs prepare() first, which rejects an empty argument list and makes the folder, and
 * then hands the bytes from content() to AtomicFileWriter. Arguments pass through two layers, Exec
 * quoting and then string escaping, in that order because a reader undoes them in reverse. The
 * name picks the file, so removing or finding an entry needs the same name it was installed under.
 */
#include "platform/AutoStartEntry.h"

#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Platform::AutoStartEntry {

namespace {

// Returns false so that a caller can report and leave in one statement; a null `error` just drops
// the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool isReserved(QChar c)
{
    // Characters that force quotes. '%' is not among them, since doubling it works without quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Applied after the quoting: a string value may not hold a raw backslash,
// line break or tab.
QString escapeStringValue(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        // One pass over the input, so a backslash added here is not escaped a second time.
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString filePath(const QString &name)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

QString quoteExecArgument(const QString &argument)
{
    // An empty argument is quoted too, or it would vanish between the joining spaces and shift the
    // later ones.
    bool quote = argument.isEmpty();
    for (QChar c : argument)
        quote = quote || isReserved(c);
    QString out;
    out.reserve(argument.size() + 4);
    if (quote)
        out += QLatin1Char('"');
    for (QChar c : argument) {
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%");
            continue;
        }
        // Inside quotes only these four need a backslash; other reserved characters stand as they
        // are.
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                      || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

QString execValue(const QStringList &arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString &a : arguments)
        quoted << quoteExecArgument(a);
    // Both layers at work: a$b is quoted as "a\$b" and then written as "a\\$b".
    return escapeStringValue(quoted.join(QLatin1Char(' ')));
}

QByteArray content(const QString &name, const QStringList &arguments)
{
    // Both values go into one arg() call, which fills the places in a single pass; with chained
    // calls a "%2" inside the name would be replaced by the command.
    return QStringLiteral(
                                   "[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Name=%1\n"
                                   "Exec=%2\n"
                                   "Terminal=false\n"
                                   "X-GNOME-Autostart-enabled=true\n")
                                   .arg(escapeStringValue(name), execValue(arguments))
                                   .toUtf8();
}

bool prepare(const QString &name, const QStringList &arguments, QString *error)
{
    if (arguments.isEmpty())
        return fail(error, QStringLiteral("autostart entry without a program"));
    const QString path = filePath(name);
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(error, QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath()));
    return true;
}

bool install(const QString &name, const QStringList &arguments, QString *error)
{
    if (!prepare(name, arguments, error))
        return false;
    const AtomicFileWriter::Result written = AtomicFileWriter().write(filePath(name), content(name, arguments));
    if (!written)
        return fail(error, written.error);
    return true;
}

bool remove(const QString &name, QString *error)
{
    const QString path = filePath(name);
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.remove())
        return fail(error, QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
    return true;
}

bool exists(const QString &name) { return QFileInfo::exists(filePath(name)); }

} // namespace Platform::AutoStartEntry
