#pragma once

#include <QtGlobal>

class QNetworkReply;

// Ends `reply` as soon as its announced length or the bytes received pass
// `maxBytes`, so a picture address can never fill the memory.
void limitReplySize(QNetworkReply *reply, qint64 maxBytes);
