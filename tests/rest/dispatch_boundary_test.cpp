// The dispatch entry as the host reaches it: through a C function pointer,
// with records that may be null, inconsistent or hostile.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "vexa/rest/route_registration.h"

#include "tests/rest/test_registry.h"

namespace Vexa::RestTesting {
namespace {

// Packed record fields are read by value: a reference to one may be misaligned.
template <class T>
T Copy(T value) {
  return value;
}

using EntryPoint = void(VEXA_CDECL*)(RestResponseRecord*, RestRequestRecord*);

class DispatchBoundaryTest : public ::testing::Test {
 protected:
  EntryPoint entry = &RestDispatchEntry;
  TestApi api;

  RestDispatchContext Context(const char* function) { return {&api.registry, &api.Binding(function)}; }

  static std::string ErrorOf(RestResponseRecord& response) {
    std::string error = response.error != nullptr ? response.error : "";
    if (response.release != nullptr) response.release(&response);
    return error;
  }
};

TEST_F(DispatchBoundaryTest, NullRecordsAndContext) {
  entry(nullptr, nullptr);
  RestRequestRecord request{};
  request.url = "/items";
  request.method = MethodCode(HttpMethod::Get);
  entry(nullptr, &request);

  RestResponseRecord response{};
  entry(&response, nullptr);
  EXPECT_EQ(Copy(response.status), 404);
  EXPECT_EQ(ErrorOf(response), "Invalid function");

  entry(&response, &request);  // no dispatch context
  EXPECT_EQ(Copy(response.status), 404);
  EXPECT_EQ(ErrorOf(response), "Invalid function");

  RestDispatchContext empty{&api.registry, nullptr};
  request.dispatchContext = &empty;
  entry(&response, &request);
  EXPECT_EQ(ErrorOf(response), "Invalid function");
}

TEST_F(DispatchBoundaryTest, NullArraysWithCountsAreIgnored) {
  RestDispatchContext context = Context("GetItems");
  RestRequestRecord request{};
  request.method = MethodCode(HttpMethod::Get);
  request.url = "/items";
  request.dispatchContext = &context;
  request.headerCount = 1000;
  request.argumentCount = 1000;
  RestResponseRecord response{};
  entry(&response, &request);
  EXPECT_EQ(Copy(response.failed), 0);
  response.release(&response);

  // Null texts inside the arrays.
  const RestHeader headers[] = {{nullptr, "x"}, {"token", nullptr}, {"user-agent", "ua"}};
  RestDispatchContext headerContext = Context("GetHeaders");
  request.url = "/headers";
  request.dispatchContext = &headerContext;
  request.headers = headers;
  request.headerCount = 3;
  request.argumentCount = 0;
  entry(&response, &request);
  // The header without a name is skipped; one without a value reads as empty.
  EXPECT_EQ(ErrorOf(response), "Expected value for argument 'token'.");
}

TEST_F(DispatchBoundaryTest, BodyLengthPastTheAddressSpace) {
  RestDispatchContext context = Context("PostBody");
  RestRequestRecord request{};
  request.method = MethodCode(HttpMethod::Post);
  request.url = "/body";
  request.dispatchContext = &context;
  request.contentType = "application/x-msgpack";
  // A pointer near the top of the address space with a length that wraps;
  // it must be refused before a byte is read.
  request.body = reinterpret_cast<const void*>(UINTPTR_MAX - 15);
  request.bodyLength = 0xFFFFFFFFu;
  RestResponseRecord response{};
  entry(&response, &request);
  EXPECT_EQ(ErrorOf(response), "Body length is out of range");

  // A JSON body is read no further than its length, NUL or not.
  const char unterminated[4] = {'{', '}', '{', '}'};
  request.contentType = "application/json";
  request.body = unterminated;
  request.bodyLength = 2;
  entry(&response, &request);
  EXPECT_EQ(ErrorOf(response), "");
}

TEST_F(DispatchBoundaryTest, ExceptionsFromHandlersBecomeFailures) {
  // Whatever a handler throws, the host gets an answer and the process lives.
  RegisterRoute(api.registry, HttpMethod::Get, "/throws",
                []() -> RemotingTypedResult<int> { throw std::runtime_error("handler broke"); });
  RegisterRoute(api.registry, HttpMethod::Get, "/throws-int", []() -> RemotingTypedResult<int> { throw 7; });
  RegisterRoute(api.registry, HttpMethod::Get, "/throws-alloc",
                []() -> RemotingTypedResult<int> { throw std::bad_alloc(); });
  struct Case {
    const char* function;
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {"GetThrows", "/throws", "handler broke"},
      {"GetThrowsInt", "/throws-int", "unknown exception"},
      {"GetThrowsAlloc", "/throws-alloc", "std::bad_alloc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RestDispatchContext context = Context(c.function);
    RestRequestRecord request{};
    request.method = MethodCode(HttpMethod::Get);
    request.url = c.path;
    request.dispatchContext = &context;
    RestResponseRecord response{};
    entry(&response, &request);
    EXPECT_EQ(Copy(response.failed), 1);
    EXPECT_EQ(Copy(response.status), 0);
    EXPECT_EQ(ErrorOf(response), c.error);
  }
}

}  // namespace
}  // namespace Vexa::RestTesting
