/*
 * Builds a named thread pool on the heap and returns a reference, so every call makes another
 * pool.
 */
#include "common/worker_pool.h"

#include <QString>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

QThreadPool& lasting_worker_pool(const QString& name) {
  auto* made = new QThreadPool;  // NOLINT(cppcoreguidelines-owning-memory): never destroyed
  made->setObjectName(name);
  made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  return *made;
}
