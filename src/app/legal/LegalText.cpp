#include "app/legal/LegalText.h"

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

QString legalPageUrl(const QString &page)
{
    const QString lang = normalizeLanguageTag(loadSavedLocale());
    const QUrl url = serviceSiteUrl(QStringLiteral("/index.php/home/web/%1?lang=%2").arg(page, lang));
    return url.isEmpty() ? QString() : url.toString();
}

QString htmlToPlainText(const QByteArray &html)
{
    QString text = QString::fromUtf8(html);
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    text.remove(QRegularExpression(QStringLiteral("<script\\b[^>]*>.*?</script>"), options));
    text.remove(QRegularExpression(QStringLiteral("<style\\b[^>]*>.*?</style>"), options));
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
    if (reply->error() == QNetworkReply::NoError)
        text = htmlToPlainText(reply->readAll());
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
