#pragma once

#include <QByteArray>
#include <QtGlobal>

class QNetworkReply;

// The most any picture or page the program downloads may take: a larger
// body is not what it asked for.
inline constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

// Ends `reply` as soon as its announced length or the bytes received pass
// `maxBytes`, so a picture address can never fill the memory.
void limitReplySize(QNetworkReply *reply, qint64 maxBytes);

// The body of a finished `reply` that came without error and within
// `maxBytes`; an empty array otherwise. Reads no more than one byte past it.
QByteArray readLimitedBody(QNetworkReply *reply, qint64 maxBytes);
