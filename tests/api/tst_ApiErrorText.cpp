/*
 * Checks the texts a user reads for API result codes, network errors and update errors, in Chinese
 * and in English. Chinese is the source language, so its texts appear with no translator
 * installed, while English needs the catalogue loaded into one shared translator. The table tests
 * write a case as a zh row and an en row and switch language through loadLanguage() before asking
 * for the text; the controller check looks at both languages within one row. The switch has to
 * come first, because an installed translator stays in place from row to row.
 */
#include "api/ApiErrorText.h"
#include "api/UserApi.h"
#include "resources/KavroI18n.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtTest>

class TestApiErrorText : public QObject
{
    Q_OBJECT

private:
    // With en_US the catalogue is loaded and installed; with another locale, such as zh_CN, the
    // translator is only taken out and lookups fall back to the Chinese source strings. QVERIFY
    // returns from this helper only, so after a failed load the calling test carries on without a
    // translator.
    void loadLanguage(const QString &locale)
    {
        // Needed for both languages: otherwise a zh row that follows an en row would still get
        // English. If the translator isn't installed, the call changes nothing.
        QCoreApplication::removeTranslator(&m_translator);
        if (locale == "en_US") {
            QVERIFY(KavroI18n::loadCatalogue(m_translator, locale));
            QCoreApplication::installTranslator(&m_translator);
        }
    }

private slots:
    void codes_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // The last two rows, 1001 and 0, pin the fallback: a general sentence with the number in
        // brackets, full-width in Chinese and plain in English. everyCodeHasBothTexts() recognises
        // the fallback by that full-width bracket.
        const QList<std::tuple<int, const char *, const char *>> rows = {
            {-3, "响应格式无效", "Invalid response format"},
            {-2, "数据解析失败", "Couldn't parse server data"},
            {-1, "网络异常，请重试", "Network error. Try again"},
            {1002, "token不能为空", "Please sign in"},
            {1003, "token无效，请重新登录", "Session invalid. Sign in again"},
            {1004, "token已经过期，请重新登录", "Session expired. Sign in again"},
            {1010, "sign签名错误", "Signature error"},
            {2002, "注册时该账户已经存在", "Account already exists"},
            {2015, "openId不能为空", "Sign-in data missing"},
            {2022, "密码与确认密码不一致", "Passwords don't match"},
            {2038, "原始密码输入错误", "Wrong current password"},
            {2052, "pid不能为空", "Invalid product"},
            {3008, "请输入健康的名称", "Name not allowed. Try another"},
            {4002, "token与uid不匹配", "Session error. Sign in again"},
            {1001, "操作失败，请稍后再试。（1001）", "Something went wrong. Try again. (1001)"},
            {0, "操作失败，请稍后再试。（0）", "Something went wrong. Try again. (0)"},
        };
        for (const auto &[code, zh, en] : rows) {
            QTest::addRow("zh %d", code) << "zh_CN" << code << QString::fromUtf8(zh);
            QTest::addRow("en %d", code) << "en_US" << code << QString::fromUtf8(en);
        }
    }

    void codes()
    {
        QFETCH(QString, locale);
        QFETCH(int, code);
        loadLanguage(locale);
        QTEST(apiErrorMessage(code), "text");
    }

    // Applies two checks to each code, since neither is enough alone. The fallback is translated
    // too, so a code without its own text would pass zh != en; a code with a Chinese text but no
    // catalogue entry would pass the bracket check.
    void everyCodeHasBothTexts()
    {
        const QList<int> codes = {-3, -2, -1, 1000, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1012,
                                  1020, 1021, 1022, 1024, 1041, 2000, 2001, 2002, 2003, 2004, 2005, 2006, 2008,
                                  2009, 2010, 2011, 2012, 2013, 2014, 2015, 2016, 2020, 2021, 2022, 2023, 2025,
                                  2030, 2032, 2034, 2036, 2038, 2040, 2042, 2044, 2050, 2052, 2080, 2082, 3000,
                                  3001, 3002, 3003, 3004, 3005, 3006, 3007, 3008, 3009, 4002};
        // Pins the length, so a code dropped or added by mistake is noticed; a deliberate change
        // to the list has to update this number too.
        QCOMPARE(codes.size(), 63);
        for (int code : codes) {
            loadLanguage("zh_CN");
            const QString zh = apiErrorMessage(code);
            loadLanguage("en_US");
            const QString en = apiErrorMessage(code);
            QVERIFY2(!zh.contains("（"), qPrintable(QString::number(code))); // not the fallback
            QVERIFY2(zh != en, qPrintable(QString::number(code)));            // translated
        }
    }

    void networkTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        // Several rows share words but not a result, and the matching has to keep them apart.
        // "longer than allowed" means too large for a line of the answer but a timeout for the
        // transfer, while "longer than its size" means an invalid answer. "server replied" with
        // nothing after it reads as an unreachable server, whereas "server replied: Bad Gateway"
        // is a server error. Blank input and "Unknown error" give an empty string.
        const QList<std::tuple<const char *, const char *, const char *>> rows = {
            {"Host example.invalid not found", "连不上服务器，请检查网络。", "Can't reach server. Check network."},
            {"Connection refused", "无法连接，请稍后重试。", "Can't connect. Try again later."},
            {"Socket operation timed out", "连接超时，请重试。", "Timed out. Try again."},
            {"Network unreachable", "无网络，请检查连接。", "No network. Check connection."},
            {"Temporary failure in name resolution", "无法解析服务器，请检查网络。", "Can't resolve server. Check network."},
            {"Host is down", "连不上服务器，请检查网络。", "Can't reach server. Check network."},
            {"Error transferring https://files.tessal-cdn.com/x - server replied", "连不上服务器，请检查网络。",
             "Can't reach server. Check network."},
            {"   ", "", ""},
            {"Unknown error", "", ""},
            // The network layer's reader and Qt's own texts.
            {"The answer is larger than allowed", "服务器的回复过大，请稍后再试。",
             "The server's answer was too large. Try again later."},
            {"The answer's header is larger than allowed", "服务器的回复过大，请稍后再试。",
             "The server's answer was too large. Try again later."},
            {"A line of the answer is longer than allowed", "服务器的回复过大，请稍后再试。",
             "The server's answer was too large. Try again later."},
            {"Response too large", "服务器的回复过大，请稍后再试。", "The server's answer was too large. Try again later."},
            {"The answer's chunks are too small", "服务器的回复无效，请稍后再试。",
             "The server's answer was invalid. Try again later."},
            {"The answer's chunk size is not valid", "服务器的回复无效，请稍后再试。",
             "The server's answer was invalid. Try again later."},
            {"The answer's chunk is longer than its size", "服务器的回复无效，请稍后再试。",
             "The server's answer was invalid. Try again later."},
            {"The answer is not HTTP", "服务器的回复无效，请稍后再试。", "The server's answer was invalid. Try again later."},
            {"A header line of the answer is not valid", "服务器的回复无效，请稍后再试。",
             "The server's answer was invalid. Try again later."},
            {"The answer's length is not valid", "服务器的回复无效，请稍后再试。",
             "The server's answer was invalid. Try again later."},
            {"Too many redirects", "服务器的跳转无效，请稍后再试。", "The server redirected the request badly. Try again later."},
            {"The redirect leads to an unsupported address", "服务器的跳转无效，请稍后再试。",
             "The server redirected the request badly. Try again later."},
            {"The redirect is less safe than the request", "服务器的跳转无效，请稍后再试。",
             "The server redirected the request badly. Try again later."},
            {"The connection closed before the answer ended", "连接中断，请重试。", "Connection lost. Try again."},
            {"The remote host closed the connection", "连接中断，请重试。", "Connection lost. Try again."},
            {"Connection closed", "连接中断，请重试。", "Connection lost. Try again."},
            {"Operation canceled", "请求已中断，请重试。", "Request interrupted. Try again."},
            {"Operation cancelled", "请求已中断，请重试。", "Request interrupted. Try again."},
            {"Error transferring http://127.0.0.1:8080/list - server replied: Bad Gateway", "服务器出错，请稍后再试。",
             "Server error. Try again later."},
            {"The transfer took longer than allowed", "连接超时，请重试。", "Timed out. Try again."},
        };
        for (const auto &[input, zh, en] : rows) {
            QTest::addRow("zh %s", input) << "zh_CN" << QString(input) << QString::fromUtf8(zh);
            QTest::addRow("en %s", input) << "en_US" << QString(input) << QString::fromUtf8(en);
        }
    }

    void networkTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, input);
        loadLanguage(locale);
        QTEST(networkErrorUserText(input), "text");
    }

    void updateTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        // The expected texts drop the details of the input: the byte limit, the reason after the
        // colon and the path on the installer message's second line. A cancel reads as an
        // interrupted download here, not as the interrupted request of networkTexts(), and matches
        // in upper case. The word "Manifest" decides nothing by itself: a missing signature has a
        // text, an unset URL gives an empty string.
        const QList<std::tuple<const char *, const char *, const char *>> rows = {
            {"Installer download timed out", "连接超时，请重试。", "Timed out. Try again."},
            {"SHA-256 mismatch. The file was deleted for safety.", "安装包校验失败，请重新下载。",
             "Package verification failed. Download again."},
            {"Failed to write download to disk: full", "磁盘写入失败，请检查磁盘空间。", "Couldn't write to disk. Check free space."},
            {"Failed to finalize download: x", "无法保存安装包，请检查磁盘空间。", "Couldn't save installer. Check free space."},
            {"Only .exe or .msi installers are allowed", "安装包格式无效。", "Invalid installer package."},
            {"downloadUrl must use https:// (HTTP is disabled)", "无法下载更新，请稍后再试。",
             "Couldn't download update. Try again later."},
            {"Failed to start installer workflow. You can run it manually:\n/tmp/x", "无法启动安装程序，请稍后重试。",
             "Couldn't start installer. Try again later."},
            {"Manifest signature is missing", "更新清单校验失败，请稍后再试。", "Couldn't verify update info. Try again later."},
            {"SSL handshake failed", "安全连接失败，请检查网络或系统时间。", "Secure connection failed. Check network and clock."},
            {"OPERATION CANCELED", "下载已中断。", "Download interrupted."},
            {"HTTP 403", "服务器拒绝了下载请求，请稍后再试。", "Download blocked by server. Try again later."},
            {"Error 404 Not Found", "找不到更新文件，请稍后再试。", "Update file not found. Try again later."},
            {"Download is larger than 1048576 bytes", "安装包过大，无法下载。", "The installer is too large to download."},
            {"Download without Content-Length is larger than 1048576 bytes", "安装包过大，无法下载。",
             "The installer is too large to download."},
            {"Manifest URL is not set or invalid", "", ""},
        };
        for (const auto &[input, zh, en] : rows) {
            QTest::addRow("zh %s", input) << "zh_CN" << QString(input) << QString::fromUtf8(zh);
            QTest::addRow("en %s", input) << "en_US" << QString(input) << QString::fromUtf8(en);
        }
    }

    void updateTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, input);
        loadLanguage(locale);
        QTEST(updateErrorUserText(input), "text");
    }

    // Looks the strings up directly, so context and Chinese source must match the catalogue
    // exactly, namespace included. The context matters: 原始密码输入错误 gives "Current Password
    // Incorrect" under EarphoneApi::UserApi, while codes_data() expects "Wrong current password"
    // for the same Chinese under code 2038. In "sync code" the %1 must survive translation, as
    // nothing fills it in here.
    void controllerAndClientTextsAreTranslated_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("english");
        QTest::newRow("expired") << "LoginController" << "登录已失效，请重新登录" << "Session expired. Sign in again";
        QTest::newRow("relogin") << "LoginController" << "账号数据异常，请重新登录" << "Account error. Sign in again";
        QTest::newRow("sync") << "LoginController" << "账号同步失败，请检查网络后重试。" << "Sync failed. Check network and retry.";
        QTest::newRow("sync net") << "LoginController" << "同步失败，请检查网络。" << "Sync failed. Check network.";
        QTest::newRow("sync code") << "LoginController" << "同步失败：%1" << "Sync failed: %1";
        QTest::newRow("network") << "LoginController" << "网络异常，请重试" << "Network error. Try again";
        QTest::newRow("old password") << "EarphoneApi::UserApi" << "原始密码输入错误" << "Current Password Incorrect";
        QTest::newRow("update failed") << "EarphoneApi::UserApi" << "修改失败" << "Update Failed";
        QTest::newRow("no image") << "EarphoneApi::UserApi" << "服务器未返回图片地址"
                                  << "The server did not return the image address";
    }

    void controllerAndClientTextsAreTranslated()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        loadLanguage("en_US");
        // translate() takes C strings, so the UTF-8 bytes are held in named arrays that outlive
        // both calls.
        const QByteArray c = context.toUtf8(), s = source.toUtf8();
        QTEST(QCoreApplication::translate(c.constData(), s.constData()), "english");
        loadLanguage("zh_CN");
        // With no translator installed, translate() hands back its source text.
        QCOMPARE(QCoreApplication::translate(c.constData(), s.constData()), source);
    }

private:
    // One translator serves all the tests. It has to stay alive while installed, because
    // QCoreApplication keeps only a pointer to it.
    QTranslator m_translator;
};

// Supplies a main() with a QCoreApplication, which installing translators requires, and no GUI.
// The .moc include is needed because the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(TestApiErrorText)
#include "tst_ApiErrorText.moc"
