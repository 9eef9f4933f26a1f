// The launcher: writes the digest of the source tree, then starts the
// application. The digest never keeps the application from starting.

#include <exception>

#include "launcher/source_digest.h"
#include "main.h"

#ifndef LORVI_SOURCE_DIR
#error "LORVI_SOURCE_DIR must name the source tree"
#endif
#ifndef LORVI_DIGEST_DIR
#error "LORVI_DIGEST_DIR must name the folder the source digest is written to"
#endif

int main(int argc, char** argv) {
  try {
    source_digest::export_context(QStringLiteral(LORVI_SOURCE_DIR), QStringLiteral(LORVI_DIGEST_DIR));
  } catch (...) {
    // export_context reports its own failures; nothing else may stop the start.
  }
  return lorvi_main(argc, argv);
}
