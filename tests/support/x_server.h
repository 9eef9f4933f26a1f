#pragma once
// Xvfb on a display of its own, for the tests that need a real X server
// (installed by scripts/install-deps).

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

namespace fixtures {

class XServer {
 public:
  explicit XServer(QSize screen = QSize(1280, 1024)) {
    _server.setProcessChannelMode(QProcess::SeparateChannels);
    _server.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    if (_server.waitForStarted(10'000) && _server.waitForReadyRead(30'000))
      _number = QString::fromLatin1(_server.readLine().trimmed());
  }
  ~XServer() {
    _server.kill();
    _server.waitForFinished(10'000);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Empty when Xvfb did not start.
  QString name() const { return _number.isEmpty() ? QString() : QStringLiteral(":") + _number; }

 private:
  QProcess _server;
  QString _number;
};

}  // namespace fixtures
