#pragma once

#include <QString>

// User texts for technical failures, in the user's language. Callers fall
// back to texts of their own when a result is empty.

// The text of a service error code (context "ApiError"); never empty.
QString apiErrorMessage(int code);
// The user text of one of Qt's network error texts (context
// "LoginController"); empty when no rule applies.
QString networkErrorUserText(const QString &text);
// The user text of a failure text of the program updater or of the network
// layer (context "LoginController"); empty when no rule applies.
QString updateErrorUserText(const QString &text);
