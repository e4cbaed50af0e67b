#include "engine/foundation/os/os_thread.h"

#include <pthread.h>

#include <algorithm>

namespace vorlex {

namespace {

void* RunBody(void* Argument) {
  std::unique_ptr<std::function<void()>> Body(static_cast<std::function<void()>*>(Argument));
  (*Body)();
  return nullptr;
}

}  // namespace

TOSThread::~TOSThread() {
  Join();
}

bool TOSThread::Start(std::function<void()> Body, std::size_t StackSize) {
  if (FStarted) return false;
  pthread_attr_t Attributes;
  if (pthread_attr_init(&Attributes) != 0) return false;
  pthread_attr_setstacksize(&Attributes, std::max<std::size_t>(StackSize, PTHREAD_STACK_MIN));
  auto* Argument = new std::function<void()>(std::move(Body));
  pthread_t Handle{};
  const int Result = pthread_create(&Handle, &Attributes, RunBody, Argument);
  pthread_attr_destroy(&Attributes);
  if (Result != 0) {
    delete Argument;
    return false;
  }
  FHandle = Handle;
  FStarted = true;
  return true;
}

void TOSThread::Join() {
  if (!FStarted) return;
  const auto Handle = static_cast<pthread_t>(FHandle);
  if (pthread_equal(Handle, pthread_self())) {
    // A thread that ends its own owner cannot wait for itself.
    pthread_detach(Handle);
  } else {
    pthread_join(Handle, nullptr);
  }
  FStarted = false;
}

}  // namespace vorlex
