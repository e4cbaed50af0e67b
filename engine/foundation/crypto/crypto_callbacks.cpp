/*
 * Keeps one process-wide atomic pointer to a function that supplies the callbacks, and calls that
 * function afresh on every lookup, caching no result.
 */
#include "engine/foundation/crypto/crypto_callbacks.h"

#include <atomic>

namespace vorlex {

namespace {

std::atomic<TCryptoCallbacksSource> Source{nullptr};

}  // namespace

void SetCryptoCallbacksSource(TCryptoCallbacksSource NewSource) {
  Source.store(NewSource);
}

const TCryptoCallbacks& ProcessCryptoCallbacks() {
  static const TCryptoCallbacks None;
  TCryptoCallbacksSource Current = Source.load();
  return Current != nullptr ? Current() : None;
}

}  // namespace vorlex
