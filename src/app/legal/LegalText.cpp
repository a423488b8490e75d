#include "app/legal/LegalText.h"

#include "app/net/ReplySizeLimit.h"
#include "app/preferences/AppLanguageManager.h"
#include "app/preferences/ServiceSite.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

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

} // namespace

QString legalPageUrl(const QString &page)
{
    const QString lang = normalizeLanguageTag(loadSavedLocale());
    const QUrl url = serviceSiteUrl(QStringLiteral("/index.php/home/web/%1?lang=%2").arg(page, lang));
    return url.isEmpty() ? QString() : url.toString();
}

QString htmlToPlainText(const QByteArray &html)
{
    // A pattern over unclosed tags would go back over the rest of the text
    // once per opening tag.
    QString text = QString::fromUtf8(html);
    text = removeBlocks(text, QLatin1String("script"));
    text = removeBlocks(text, QLatin1String("style"));
    QTextDocument doc;
    doc.setHtml(text);
    text = doc.toPlainText().trimmed();
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QRegularExpression(QStringLiteral("[ \\t]+\\n")), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("\\n[ \\t]+")), QStringLiteral("\n"));
    text.replace(QRegularExpression(QStringLiteral("\\n{3,}")), QStringLiteral("\n\n"));
    return text.trimmed();
}

QString fetchLegalText(const QString &address, int timeoutMs)
{
    const QUrl url = QUrl(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("KAVRO-PC-APP"));
    QNetworkReply *reply = manager.get(request);
    limitReplySize(reply, kMaxReplyBytes);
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
    if (reply->error() == QNetworkReply::NoError) {
        const QByteArray body = reply->read(kMaxReplyBytes + 1);
        if (body.size() <= kMaxReplyBytes)
            text = htmlToPlainText(body);
    }
    reply->deleteLater();
    return text;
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
