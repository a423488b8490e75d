#include "app/legal/LegalText.h"

#include "net/BoundedNetworkAccessManager.h"
#include "ui/text/ServiceText.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/ServiceSite.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace LegalText {

namespace {

bool isWordCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// Removes every "<tag ...>" with everything up to the first "</tag>" after
// it, in one pass. An opening tag that is never closed takes the rest of the
// page with it, as a browser reads it: the rest is script or style text, and
// handing a tower of unclosed tags to the HTML reader costs time by depth.
QString removeBlocks(const QString &text, QLatin1String tag)
{
    const QString open = QLatin1Char('<') + tag;
    const QString close = QLatin1String("</") + tag + QLatin1Char('>');
    QString out;
    qsizetype copied = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype afterName = start + open.size();
        if (afterName < text.size() && isWordCharacter(text.at(afterName))) {
            from = start + 1; // a longer name, such as "<scripts"
            continue;
        }
        out += QStringView(text).mid(copied, start - copied);
        const qsizetype tagEnd = text.indexOf(QLatin1Char('>'), afterName);
        const qsizetype end = tagEnd < 0 ? -1 : text.indexOf(close, tagEnd + 1, Qt::CaseInsensitive);
        if (end < 0)
            return out;
        copied = from = end + close.size();
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

// The HTML reader's work grows with the depth at which each element opens:
// 20,000 nested tags, 60 KB, take seconds. No legal text comes near this.
constexpr qint64 kMaxNestingWork = 40000000;

// Where the reader ends a tag's name.
bool endsTagName(QChar c)
{
    return c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=')
        || c == QLatin1Char('/');
}

// Elements that hold nothing, or that the reader closes by itself, add no
// depth.
bool addsNoDepth(const QString &name)
{
    static const QStringList names = {"area", "base",  "br",   "col",   "embed", "hr", "img", "input", "link",
                                      "meta", "param", "source", "track", "wbr", "p",  "td",  "th",    "tr",
                                      "dt",   "dd"};
    return names.contains(name);
}

// The sum over the page's elements of the depth each opens at, as far as
// `limit`: one pass, with a stack of open element names. It reads tags as
// the HTML reader does: blanks may follow "<", a "<" starts a tag even
// inside another one or with no ">" after it.
qint64 nestingWork(const QString &html, qint64 limit)
{
    QStringList open;
    qint64 work = 0;
    const QStringView page(html);
    const qsizetype n = html.size();
    qsizetype i = html.indexOf(QLatin1Char('<'));
    while (i >= 0 && work <= limit) {
        qsizetype p = i + 1;
        while (p < n && html.at(p).isSpace())
            ++p;
        if (p < n && html.at(p) == QLatin1Char('!')) {
            const bool comment = page.mid(p).startsWith(QLatin1String("!--"));
            const qsizetype end = comment ? html.indexOf(QLatin1String("-->"), p + 3) : html.indexOf(QLatin1Char('>'), p);
            if (end < 0)
                break;
            i = html.indexOf(QLatin1Char('<'), end + 1);
            continue;
        }
        const bool closing = p < n && html.at(p) == QLatin1Char('/');
        if (closing)
            ++p;
        qsizetype nameEnd = p;
        while (nameEnd < n && !endsTagName(html.at(nameEnd)))
            ++nameEnd;
        const QString name = page.mid(p, nameEnd - p).toString().toLower();
        // The tag ends at its ">" or where the next tag starts, whichever
        // comes first.
        const qsizetype next = html.indexOf(QLatin1Char('<'), nameEnd);
        const qsizetype gt = page.mid(nameEnd, next < 0 ? -1 : next - nameEnd).indexOf(QLatin1Char('>'));
        const bool selfClosing = gt >= 0 && page.at(nameEnd + gt - 1) == QLatin1Char('/');
        if (!name.isEmpty()) {
            if (closing) {
                const qsizetype at = open.lastIndexOf(name);
                work += open.size() - qMax<qsizetype>(at, 0);
                if (at >= 0)
                    open.resize(at);
            } else if (!selfClosing && !addsNoDepth(name)) {
                open.append(name);
                work += open.size();
            }
        }
        i = next;
    }
    return work;
}

QString convertHtml(const QByteArray &html)
{
    // A pattern over unclosed tags would go back over the rest of the text
    // once per opening tag.
    QString text = QString::fromUtf8(html);
    text = removeBlocks(text, QLatin1String("script"));
    text = removeBlocks(text, QLatin1String("style"));
    if (nestingWork(text, kMaxNestingWork) > kMaxNestingWork)
        return {};
    QTextDocument doc;
    doc.setHtml(text);
    text = doc.toPlainText().trimmed();
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+\\n")), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("\\n[ \\t]+")), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("\\n{3,}")), QStringLiteral("\n\n"));
    return text.trimmed();
}

// Breaks each line past kMaxShownLineLength, after the last blank of its
// final tenth if it has one, never inside a surrogate pair.
QString withShortLines(const QString &text)
{
    QString out;
    qsizetype copied = 0;
    qsizetype lineStart = 0;
    const qsizetype n = text.size();
    while (lineStart < n) {
        const qsizetype newline = text.indexOf(QLatin1Char('\n'), lineStart);
        const qsizetype lineEnd = newline < 0 ? n : newline;
        if (lineEnd - lineStart <= kMaxShownLineLength) {
            lineStart = lineEnd + 1;
            continue;
        }
        qsizetype cut = lineStart + kMaxShownLineLength;
        for (qsizetype i = cut - 1; i > cut - kMaxShownLineLength / 10; --i) {
            if (text.at(i) == QLatin1Char(' ')) {
                cut = i + 1;
                break;
            }
        }
        if (text.at(cut).isLowSurrogate())
            --cut;
        out += QStringView(text).mid(copied, cut - copied);
        out += QLatin1Char('\n');
        copied = lineStart = cut;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

QString legalPageUrl(const QString &page)
{
    const QString lang = normalizeLanguageTag(loadSavedLocale());
    const QUrl url = serviceSiteUrl(QStringLiteral("/index.php/home/web/%1?lang=%2").arg(page, lang));
    return url.isEmpty() ? QString() : url.toString();
}

QString htmlToPlainText(const QByteArray &html)
{
    // Near the reply limit the HTML reader takes seconds: it runs on a
    // worker, and the GUI goes on in a local loop until it is done. The
    // nesting bound keeps that time bounded.
    QString text;
    std::unique_ptr<QThread> worker(QThread::create([&text, &html] { text = convertHtml(html); }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    return text;
}

QString fetchLegalText(const QString &address, int timeoutMs)
{
    const QUrl url = QUrl(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    // One manager for the program's life: destroying one waits for its
    // transfers, and this fetch must never wait past its time-out.
    static QPointer<BoundedNetworkAccessManager> manager;
    if (!manager)
        manager = new BoundedNetworkAccessManager(TransferKind::Page, QCoreApplication::instance());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("KAVRO-PC-APP"));
    request.setAttribute(BoundedNetworkAccessManager::MaxBodyBytesAttribute, kMaxReplyBytes);
    QNetworkReply *reply = manager->get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    if (!reply->isFinished())
        reply->abort();
    QString text;
    if (const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
        !body.isEmpty())
        text = htmlToPlainText(body);
    reply->deleteLater();
    return text;
}

QString shownText(const QString &text)
{
    const QString head = ServiceText::prefix(text, kMaxShownLength);
    bool cut = head.size() < text.size();
    QString shown = withShortLines(head);
    // The view's work grows with its lines as much as with its characters.
    qsizetype end = -1;
    for (int line = 0; line < kMaxShownLines; ++line) {
        end = shown.indexOf(QLatin1Char('\n'), end + 1);
        if (end < 0)
            break;
    }
    if (end >= 0) {
        shown.truncate(end);
        cut = true;
    }
    if (shown.size() > kMaxShownLength) {
        shown = ServiceText::prefix(shown, kMaxShownLength);
        cut = true;
    }
    return cut ? shown + QChar(0x2026) : shown;
}

QString noContentText() { return QCoreApplication::translate("CustomSettingsForm", "暂无内容"); }

QString resolveLegalText(QString &cache, const QString &address)
{
    if (cache.trimmed().isEmpty() && !address.trimmed().isEmpty())
        cache = fetchLegalText(address);
    if (cache.trimmed().isEmpty())
        return noContentText();
    return cache;
}

} // namespace LegalText
