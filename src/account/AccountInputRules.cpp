/*
 * Checks and normalises account form input with regular expressions after cutting ASCII white
 * space from both ends. isValidPhone() tests what normalizePhoneDigits() returns, so separators
 * and a leading 86 do not make a number fail.
 */
#include "account/AccountInputRules.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

// Qt trims Unicode white space; the rules speak of ASCII white space only.
QString trimAscii(const QString &text)
{
    // An ideographic space (U+3000) therefore stays in the text, and the password pattern refuses
    // it.
    auto isSpace = [](QChar c) { return c.unicode() < 128 && QChar::isSpace(c.unicode()); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text.at(begin)))
        ++begin;
    while (end > begin && isSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool isValidPassword(const QString &text)
{
    // Function-local statics are initialised once, also under concurrent first calls.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9]{5,15}$"));
    // One letter plus 5 to 15 more characters gives the 6 to 16 of the policy message.
    return pattern.match(trimAscii(text)).hasMatch();
}

bool isValidEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(trimAscii(text)).hasMatch();
}

QString normalizePhoneDigits(const QString &text)
{
    static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
    QString digits = trimAscii(text);
    digits.remove(nonDigit);
    // 13 digits are 86 plus an 11-digit number. An 0086 prefix makes 15, is kept, and fails
    // isValidPhone().
    if (digits.size() == 13 && digits.startsWith(QLatin1String("86")))
        digits.remove(0, 2);
    return digits;
}

bool isValidPhone(const QString &text)
{
    const QString n = normalizePhoneDigits(text);
    return n.size() == 11 && QRegularExpression(QStringLiteral("^1[3-9][0-9]{9}$")).match(n).hasMatch();
}

QString passwordPolicyMessage()
{
    return QCoreApplication::translate("PasswordPolicy", "密码须为6-16位，以字母开头，仅含字母与数字");
}
