// The response record's ownership: everything the dispatcher puts in it is
// freed by its release function (run under the asan preset to see leaks), a
// stream belongs to the host once handed over, and a stream of a call that
// fails is closed by the dispatcher.
#include <gtest/gtest.h>

#include <cstring>

#include "rest/route_registration.h"
#include "tests/rest/test_registry.h"

namespace Vexa::RestTesting {
namespace {

// Packed record fields are read by value: a reference to one may be misaligned.
template <class T>
T Copy(T value) {
  return value;
}

struct Counted {
  int closes = 0;
};

std::uint8_t VEXA_CDECL NoRead(void*, void*, std::uint32_t* count, std::uint8_t* more) {
  *count = 0;
  *more = 0;
  return 1;
}
void VEXA_CDECL Close(void* object) { ++static_cast<Counted*>(object)->closes; }

bool AllZero(const RestResponseRecord& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

class ResponseRecordTest : public ::testing::Test {
 protected:
  RestResponseRecord Dispatch(const char* function, const char* path, std::int32_t method = 2) {
    RestDispatchContext context{&api.registry, &api.Binding(function)};
    RestRequestRecord request{};
    request.method = method;
    request.url = path;
    request.dispatchContext = &context;
    RestResponseRecord response{};
    RestDispatchEntry(&response, &request);
    return response;
  }

  TestApi api;
};

TEST_F(ResponseRecordTest, ReleaseFreesEverythingAndZeroes) {
  // A failure with status text and headers, and a success with a value.
  for (auto [function, path, method] :
       {std::tuple{"PostFail", "/fail", 6}, std::tuple{"GetItemsByIdFilesByPath", "/items/1/files/x", 2},
        std::tuple{"GetItems", "/nowhere", 2}}) {
    SCOPED_TRACE(path);
    RestResponseRecord response = Dispatch(function, path, method);
    ASSERT_EQ(Copy(response.release), &ReleaseRestResponse);
    response.release(&response);
    EXPECT_TRUE(AllZero(response));
  }
}

TEST_F(ResponseRecordTest, EmptyStatusTextIsSharedAndNotFreed) {
  RestResponseRecord first = Dispatch("GetItems", "/items");
  RestResponseRecord second = Dispatch("GetItems", "/items");
  ASSERT_NE(Copy(first.statusText), nullptr);
  EXPECT_EQ(Copy(first.statusText), Copy(second.statusText));
  EXPECT_STREQ(Copy(first.statusText), "");
  first.release(&first);
  second.release(&second);
}

TEST_F(ResponseRecordTest, RecordFilledBeforeIsReleasedWhenReused) {
  RestResponseRecord response = Dispatch("PostFail", "/fail", 6);
  RestDispatchContext context{&api.registry, &api.Binding("GetItems")};
  RestRequestRecord request{};
  request.method = 2;
  request.url = "/items";
  request.dispatchContext = &context;
  RestDispatchEntry(&response, &request);  // the failure's texts must not leak
  EXPECT_EQ(Copy(response.failed), 0);
  EXPECT_EQ(Copy(response.headerCount), 0u);
  response.release(&response);
}

TEST_F(ResponseRecordTest, StreamOfAFailedCallIsClosed) {
  static Counted counted;
  RegisterRoute(api.registry, HttpMethod::Get, "/bad-stream", [] {
    auto answer = RemotingTypedResult<std::string>::Fail("", "no", 500);
    answer.result.stream = RestStream(&counted, &NoRead, &Close, 5);
    return answer;
  });
  RestResponseRecord response = Dispatch("GetBadStream", "/bad-stream");
  EXPECT_EQ(Copy(response.streamRead), nullptr);
  EXPECT_EQ(Copy(response.streamContext), nullptr);
  EXPECT_EQ(counted.closes, 1);
  EXPECT_STREQ(Copy(response.error), "no");
  response.release(&response);
  EXPECT_EQ(counted.closes, 1);
}

TEST_F(ResponseRecordTest, HandedOverStreamIsTheHosts) {
  const int closes = gStream.closes;
  RestResponseRecord response = Dispatch("GetStream", "/stream");
  EXPECT_EQ(Copy(response.streamContext), &gStream);
  EXPECT_EQ(Copy(response.expectedLength), 123u);
  ASSERT_NE(Copy(response.streamClose), nullptr);
  response.release(&response);
  EXPECT_EQ(gStream.closes, closes);  // release does not close it
}

TEST(RestStreamTest, DropClosesOnceAndMoveTransfers) {
  Counted counted;
  {
    RestStream a(&counted, &NoRead, &Close, 1);
    RestStream b(std::move(a));
    EXPECT_FALSE(a.Present());
    RestStream c;
    c = std::move(b);
  }
  EXPECT_EQ(counted.closes, 1);
  RestStream forgotten(&counted, &NoRead, &Close, 1);
  forgotten.Forget();
  EXPECT_EQ(counted.closes, 1);
}

}  // namespace
}  // namespace Vexa::RestTesting
