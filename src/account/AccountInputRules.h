#pragma once

#include <QString>

// What the account pages accept as a password, an e-mail address and a
// mainland mobile number. Every test trims its input first.
bool isValidPassword(const QString &text);
bool isValidEmail(const QString &text);
QString normalizePhoneDigits(const QString &text);
bool isValidPhone(const QString &text);

// The user text shown when isValidPassword() fails.
QString passwordPolicyMessage();
