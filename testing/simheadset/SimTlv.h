#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

// The device's own reading and writing of type-length-value lists: one
// byte of type, one of length, then the value. Written apart from the
// host's codec so that a layout fault on one side shows on the other.
namespace SimHeadset::SimTlv {

using Item = QPair<quint8, QByteArray>;

void put(QByteArray &out, quint8 type, const QByteArray &value);
// Every item in order; nothing when an item or a header runs past the end.
std::optional<QList<Item>> split(const QByteArray &bytes);
// The value of the first item of `type`.
std::optional<QByteArray> find(const QList<Item> &items, quint8 type);

} // namespace SimHeadset::SimTlv
