/*
 * Runs a callable on a freshly created thread with a requested stack size and blocks until that
 * thread ends, so a test can check that code fits in that stack. The callable is handed to a plain
 * entry function by address. This holds only because the caller joins the thread before returning,
 * so `body` outlives every use of it.
 */
#include "tests/support/small_stack.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace Vexa::TestSupport {
namespace {

#ifdef _WIN32
// A thread entry has the stdcall convention, which a lambda cannot take on.
DWORD WINAPI RunBody(LPVOID argument) {
  (*static_cast<const std::function<void()>*>(argument))();
  return 0;
}
#else
void* RunBody(void* argument) {
  (*static_cast<const std::function<void()>*>(argument))();
  return nullptr;
}
#endif

}  // namespace

bool RunOnSmallStack(std::size_t stackBytes, const std::function<void()>& body) {
  auto* argument = const_cast<std::function<void()>*>(&body);
#ifdef _WIN32
  // STACK_SIZE_PARAM_IS_A_RESERVATION makes `stackBytes` the reserved stack size rather than only
  // the initially committed part.
  HANDLE thread = CreateThread(nullptr, stackBytes, RunBody, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    return false;
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
#else
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return false;
  }
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                       pthread_create(&thread, &attributes, RunBody, argument) == 0;
  if (started) {
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attributes);
  return started;
#endif
}

}  // namespace Vexa::TestSupport
