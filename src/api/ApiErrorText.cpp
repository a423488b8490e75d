/*
 * Turns technical failures into texts a user can read, by table lookup for service codes and by
 * fragment search for free-form error texts. The search functions lower-case the input and try
 * their rules from top to bottom, the first match winning, so the order of the rules is part of
 * the behaviour. updateErrorUserText tries its own wording first, then asks networkErrorUserText,
 * then goes on with failures of files, installers and manifests. Source texts are kept
 * untranslated and translated at each call, so a change of language takes effect at once.
 */
#include "api/ApiErrorText.h"

#include <QCoreApplication>
#include <QHash>
#include <QtGlobal>

namespace {

struct CodeText
{
    int code;
    const char *text;
};

// The negative codes are produced on this side, by ApiManager::parseApiResult and takeReply; the
// positive ones arrive in the service's answer. The table is searched in order, so if a code stood
// here twice its first text would be used. QT_TRANSLATE_NOOP only marks the literal for
// extraction.
const CodeText kCodeTexts[] = {
    {-3, QT_TRANSLATE_NOOP("ApiError", "响应格式无效")},
    {-2, QT_TRANSLATE_NOOP("ApiError", "数据解析失败")},
    {-1, QT_TRANSLATE_NOOP("ApiError", "网络异常，请重试")},
    {1000, QT_TRANSLATE_NOOP("ApiError", "接口地址错误")},
    {1002, QT_TRANSLATE_NOOP("ApiError", "token不能为空")},
    {1003, QT_TRANSLATE_NOOP("ApiError", "token无效，请重新登录")},
    {1004, QT_TRANSLATE_NOOP("ApiError", "token已经过期，请重新登录")},
    {1005, QT_TRANSLATE_NOOP("ApiError", "该用户已经注销")},
    {1006, QT_TRANSLATE_NOOP("ApiError", "页码不能为空")},
    {1007, QT_TRANSLATE_NOOP("ApiError", "每页条数不能为空")},
    {1008, QT_TRANSLATE_NOOP("ApiError", "header时间戳不能为空")},
    {1009, QT_TRANSLATE_NOOP("ApiError", "header sign不能为空")},
    {1010, QT_TRANSLATE_NOOP("ApiError", "sign签名错误")},
    {1012, QT_TRANSLATE_NOOP("ApiError", "固件名称不能为空")},
    {1020, QT_TRANSLATE_NOOP("ApiError", "日志内容不能为空")},
    {1021, QT_TRANSLATE_NOOP("ApiError", "上传图片失败")},
    {1022, QT_TRANSLATE_NOOP("ApiError", "日志时间不能为空")},
    {1024, QT_TRANSLATE_NOOP("ApiError", "添加日志失败")},
    {1041, QT_TRANSLATE_NOOP("ApiError", "添加意见反馈失败")},
    {2000, QT_TRANSLATE_NOOP("ApiError", "账户不能为空")},
    {2001, QT_TRANSLATE_NOOP("ApiError", "验证码不能为空")},
    {2002, QT_TRANSLATE_NOOP("ApiError", "注册时该账户已经存在")},
    {2003, QT_TRANSLATE_NOOP("ApiError", "账户不存在")},
    {2004, QT_TRANSLATE_NOOP("ApiError", "验证码类型错误")},
    {2005, QT_TRANSLATE_NOOP("ApiError", "请输入正确格式的手机号码")},
    {2006, QT_TRANSLATE_NOOP("ApiError", "验证码发送失败")},
    {2008, QT_TRANSLATE_NOOP("ApiError", "验证码已过期")},
    {2009, QT_TRANSLATE_NOOP("ApiError", "验证码错误")},
    {2010, QT_TRANSLATE_NOOP("ApiError", "注册失败")},
    {2011, QT_TRANSLATE_NOOP("ApiError", "uuid不能为空")},
    {2012, QT_TRANSLATE_NOOP("ApiError", "登录方式不能为空")},
    {2013, QT_TRANSLATE_NOOP("ApiError", "登录失败")},
    {2014, QT_TRANSLATE_NOOP("ApiError", "请在一分钟后发送验证码")},
    {2015, QT_TRANSLATE_NOOP("ApiError", "openId不能为空")},
    {2016, QT_TRANSLATE_NOOP("ApiError", "登录来源平台不能为空")},
    {2020, QT_TRANSLATE_NOOP("ApiError", "密码不能为空")},
    {2021, QT_TRANSLATE_NOOP("ApiError", "确认密码不能为空")},
    {2022, QT_TRANSLATE_NOOP("ApiError", "密码与确认密码不一致")},
    {2023, QT_TRANSLATE_NOOP("ApiError", "修改密码失败")},
    {2025, QT_TRANSLATE_NOOP("ApiError", "密码错误")},
    {2030, QT_TRANSLATE_NOOP("ApiError", "获取用户信息失败")},
    {2032, QT_TRANSLATE_NOOP("ApiError", "修改用户信息失败")},
    {2034, QT_TRANSLATE_NOOP("ApiError", "账号已经存在，不可修改")},
    {2036, QT_TRANSLATE_NOOP("ApiError", "新密码不能为空")},
    {2038, QT_TRANSLATE_NOOP("ApiError", "原始密码输入错误")},
    {2040, QT_TRANSLATE_NOOP("ApiError", "原始密码不能为空")},
    {2042, QT_TRANSLATE_NOOP("ApiError", "修改失败")},
    {2044, QT_TRANSLATE_NOOP("ApiError", "修改账户失败")},
    {2050, QT_TRANSLATE_NOOP("ApiError", "分类id不能为空")},
    {2052, QT_TRANSLATE_NOOP("ApiError", "pid不能为空")},
    {2080, QT_TRANSLATE_NOOP("ApiError", "退出失败")},
    {2082, QT_TRANSLATE_NOOP("ApiError", "注销失败")},
    {3000, QT_TRANSLATE_NOOP("ApiError", "名字为空")},
    {3001, QT_TRANSLATE_NOOP("ApiError", "描述为空")},
    {3002, QT_TRANSLATE_NOOP("ApiError", "用户uid为空")},
    {3003, QT_TRANSLATE_NOOP("ApiError", "产品pid为空")},
    {3004, QT_TRANSLATE_NOOP("ApiError", "产品分类为空")},
    {3005, QT_TRANSLATE_NOOP("ApiError", "参数用户uid有误")},
    {3006, QT_TRANSLATE_NOOP("ApiError", "参数产品pid有误")},
    {3007, QT_TRANSLATE_NOOP("ApiError", "参数分类id有误")},
    {3008, QT_TRANSLATE_NOOP("ApiError", "请输入健康的名称")},
    {3009, QT_TRANSLATE_NOOP("ApiError", "请输入健康的简介")},
    {4002, QT_TRANSLATE_NOOP("ApiError", "token与uid不匹配")},
};

// Host-name fragments of the storage service that serves KAVRO's downloads.
const char *const kDownloadHostFragments[] = {"files.tessal-cdn", "dl.tessal"};

// Failure texts of the network layer's reader and of Qt's own network code,
// lower case, each with the user text it stands for. A text is known by a
// fragment, since some carry the address or the server's words.
struct FailureText
{
    // Compared with text that is already lower case, so a capital letter in a fragment would keep
    // it from ever matching.
    const char *fragment;
    const char *text;
};

// These are constants of static storage, set up before a translator can be installed, so they hold
// the source text and tr() translates it at the time of use. The context named in the macro must
// equal the one in tr(), or the translation is not found.
const char *const kTooLarge = QT_TRANSLATE_NOOP("LoginController", "服务器的回复过大，请稍后再试。");
const char *const kMalformed = QT_TRANSLATE_NOOP("LoginController", "服务器的回复无效，请稍后再试。");
const char *const kBadRedirect = QT_TRANSLATE_NOOP("LoginController", "服务器的跳转无效，请稍后再试。");
const char *const kCutShort = QT_TRANSLATE_NOOP("LoginController", "连接中断，请重试。");
const char *const kCanceled = QT_TRANSLATE_NOOP("LoginController", "请求已中断，请重试。");
const char *const kServerError = QT_TRANSLATE_NOOP("LoginController", "服务器出错，请稍后再试。");
const char *const kTimedOut = QT_TRANSLATE_NOOP("LoginController", "连接超时，请重试。");

// The first match wins, so a fragment contained in another one may stand before it only if both
// lead to the same text. For example, "the connection closed before the answer ended" also
// contains "connection closed", and both give kCutShort.
const FailureText kFailureTexts[] = {
    {"the answer is larger than allowed", kTooLarge},
    {"the answer's header is larger than allowed", kTooLarge},
    {"a line of the answer is longer than allowed", kTooLarge},
    {"response too large", kTooLarge},
    {"the answer's chunk size is not valid", kMalformed},
    {"the answer's chunks are too small", kMalformed},
    {"the answer's chunk is longer than its size", kMalformed},
    {"the answer is not http", kMalformed},
    {"a header line of the answer is not valid", kMalformed},
    {"the answer's length is not valid", kMalformed},
    {"too many redirects", kBadRedirect},
    {"the redirect leads to an unsupported address", kBadRedirect},
    {"the redirect is less safe than the request", kBadRedirect},
    {"the connection closed before the answer ended", kCutShort},
    {"remote host closed", kCutShort},
    {"connection closed", kCutShort},
    {"operation canceled", kCanceled},
    {"operation cancelled", kCanceled},
    {"server replied", kServerError},
    {"the transfer took longer than allowed", kTimedOut},
};

// Hides QObject-style tr() for this file and fixes the context to "LoginController", the one under
// which the literals passed here are marked.
QString tr(const char *text) { return QCoreApplication::translate("LoginController", text); }

// Case-sensitive, which works because callers pass a lower-cased haystack and lower-case needles.
bool has(const QString &haystack, const char *needle) { return haystack.contains(QLatin1String(needle)); }

} // namespace

QString apiErrorMessage(int code)
{
    for (const CodeText &entry : kCodeTexts)
        if (entry.code == code)
            return QCoreApplication::translate("ApiError", entry.text);
    // The number is filled in after translation, so a translator may place %1 freely. Code 1011
    // has no entry and yields the general text ending in 1011, which still lets the user report
    // the code.
    return QCoreApplication::translate("ApiError", "操作失败，请稍后再试。（%1）").arg(code);
}

// The rules run from specific wording to general wording; the shared failure table comes last.
QString networkErrorUserText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return QString();
    // Kept in a variable because three rules below end in this same text.
    const char *unreachable = QT_TRANSLATE_NOOP("LoginController", "连不上服务器，请检查网络。");
    // The host name stands between the two words, as in "Host example not found", so they are
    // tested separately and not as one fragment.
    if (has(t, "host") && (has(t, "not found") || has(t, "could not resolve")))
        return tr(unreachable);
    if (has(t, "connection refused"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "无法连接，请稍后重试。"));
    if (has(t, "timed out") || has(t, "timeout"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "连接超时，请重试。"));
    // Must stay ahead of the "host " prefix rule: "host unreachable" starts with that prefix too
    // and would otherwise get the general text.
    if (has(t, "host unreachable") || has(t, "no route to host") || has(t, "network is unreachable")
        || has(t, "network unreachable"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "无网络，请检查连接。"));
    // These resolver texts do not contain the word "host", so the first rule misses them.
    if (has(t, "name or service not known") || has(t, "temporary failure in name resolution"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "无法解析服务器，请检查网络。"));
    // Catches the remaining texts that open with a host, whatever follows.
    if (t.startsWith(QLatin1String("host ")))
        return tr(unreachable);
    // A text that names a download host counts as unreachable whatever else it says. Since this
    // runs before the table, "server replied" next to such a host name does not get as far as
    // kServerError.
    for (const char *fragment : kDownloadHostFragments)
        if (has(t, fragment))
            return tr(unreachable);
    for (const FailureText &entry : kFailureTexts)
        if (has(t, entry.fragment))
            return tr(entry.text);
    return QString();
}

QString updateErrorUserText(const QString &text)
{
    // Normalised here for the rules of this function; networkErrorUserText gets the raw text and
    // normalises it again itself.
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return QString();
    // A download has texts of its own for these.
    if (has(t, "operation canceled") || has(t, "operation cancelled"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "下载已中断。"));
    // A space is required on at least one side, so the digits inside a hash or an unbroken file
    // name are not taken for a status. The status rules come before the network rules, where
    // "server replied" would give a vaguer text.
    if (has(t, " 403") || has(t, "403 "))
        return tr(QT_TRANSLATE_NOOP("LoginController", "服务器拒绝了下载请求，请稍后再试。"));
    if (has(t, " 404") || has(t, "404 "))
        return tr(QT_TRANSLATE_NOOP("LoginController", "找不到更新文件，请稍后再试。"));
    // "is larger than" also occurs in the network layer's "the answer is larger than allowed". The
    // extra word "download" separates an oversized package from an oversized reply, which the
    // network rules handle.
    if (has(t, "download") && has(t, "is larger than"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "安装包过大，无法下载。"));
    // An empty result means that no network rule applied, so the search goes on with the local
    // failures.
    const QString network = networkErrorUserText(text);
    if (!network.isEmpty())
        return network;
    // Both words are needed, since "sha" alone is short enough to occur inside other words such as
    // "share".
    if (has(t, "sha") && has(t, "mismatch"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "安装包校验失败，请重新下载。"));
    if (has(t, "write download") || has(t, "failed to write"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "磁盘写入失败，请检查磁盘空间。"));
    if (has(t, "finalize"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "无法保存安装包，请检查磁盘空间。"));
    if (has(t, "only .exe") && has(t, "msi"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "安装包格式无效。"));
    if (has(t, "https://") && has(t, "disabled"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "无法下载更新，请稍后再试。"));
    if (has(t, "failed to start installer") || has(t, "run it manually"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "无法启动安装程序，请稍后重试。"));
    if (has(t, "manifest") && has(t, "signature"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "更新清单校验失败，请稍后再试。"));
    // Kept last because these fragments are short and broad. A text that mentions a certificate
    // along with a more specific cause has been answered above by then.
    if (has(t, "ssl") || has(t, "certificate") || has(t, "tls"))
        return tr(QT_TRANSLATE_NOOP("LoginController", "安全连接失败，请检查网络或系统时间。"));
    return QString();
}
