#pragma once
// Keeps the D-Bus signals one connection receives (connected through its slot).

#include <QDBusMessage>
#include <QObject>
#include <vector>

namespace quillon::test {

class TSignalLog final : public QObject {
  Q_OBJECT

 public:
  std::vector<QDBusMessage> Messages;

 public slots:  // NOLINT(readability-redundant-access-specifiers)
  void Received(const QDBusMessage& Message) { Messages.push_back(Message); }
};

}  // namespace quillon::test
