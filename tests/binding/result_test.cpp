/*
 * Checks that a BindingResult starts successful with an empty value, becomes a one-field structure
 * holding the message when it fails, and keeps its flag and value across moves. The Failure tests
 * show when the message is borrowed (a char array) and when it is copied, and how a named template
 * fills in its parameters and keeps them by name. The MaybeType tests count live instances to show
 * it holds either a value or a failure and destroys what it builds. The void form holds only a
 * failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/binding/value/binding_result.h"
#include "vexa/binding/value/failure.h"
#include "vexa/binding/value/maybe_type.h"

namespace Vexa {
namespace {

TEST(BindingResult, StartsSuccessfulWithAnEmptyValue) {
  BindingResult result;
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.Value().Kind(), BindingPropertyKind::Empty);
  EXPECT_EQ(result.ErrorMessage(), "");
}

TEST(BindingResult, FailureIsAStructureWithOneErrorField) {
  BindingResult result;
  result.Value().SetSigned(4);
  // SetFailure replaces the earlier signed value entirely: afterwards the value is a structure
  // whose single field is "error".
  result.SetFailure("A value for 'id' is required.");
  EXPECT_TRUE(result.Failed());
  ASSERT_EQ(result.Value().Kind(), BindingPropertyKind::Structure);
  EXPECT_EQ(result.Value().Size(), 1u);
  EXPECT_EQ(result.Value().FindField("error").GetString(), "A value for 'id' is required.");
  EXPECT_EQ(result.ErrorMessage(), "A value for 'id' is required.");

  // A second failure may quote the first.
  result.SetFailure(result.Value().FindField("error").GetString());
  // The argument points into the very value SetFailure rewrites, yet the message survives intact.
  EXPECT_EQ(result.ErrorMessage(), "A value for 'id' is required.");
}

TEST(BindingResult, ErrorMessageOfAFailedResultWithoutATextIsEmpty) {
  BindingResult result = BindingResult::Failure("x");
  // Overwriting "error" with a number keeps the result failed but leaves no string to report, so
  // ErrorMessage falls back to "".
  result.Value().GetField("error").SetSigned(1);
  EXPECT_EQ(result.ErrorMessage(), "");
  result.Value().Clear();
  // Clearing the value removes the field altogether; the failed flag is kept apart from the value,
  // so it stays set.
  EXPECT_EQ(result.ErrorMessage(), "");
  EXPECT_TRUE(result.Failed());
}

TEST(BindingResult, MovingCarriesTheFlagAndTheValue) {
  BindingResult failed = BindingResult::Failure("broken");
  BindingResult moved(std::move(failed));
  EXPECT_TRUE(moved.Failed());
  EXPECT_EQ(moved.ErrorMessage(), "broken");

  BindingResult ok;
  ok.Value().GetField("a").SetString("b");
  // Move assignment replaces both the flag and the value: a failed result becomes successful.
  moved = std::move(ok);
  EXPECT_TRUE(moved.Succeeded());
  EXPECT_EQ(moved.Value().FindField("a").GetString(), "b");
}

TEST(Failure, LiteralMessagesAreBorrowed) {
  static constexpr char kText[] = "Finalizing";
  const Failure failure(kText);
  EXPECT_EQ(failure.Code(), 0);
  EXPECT_FALSE(failure.OwnsMessage());
  // Comparing pointers shows the message is the array itself, not a copy.
  EXPECT_EQ(failure.Message().data(), kText);
  EXPECT_EQ(failure.Message(), "Finalizing");
  EXPECT_TRUE(failure.Parameters().empty());

  // A default Failure has an empty message, and a second constructor argument sets the code, which
  // otherwise is 0.
  EXPECT_EQ(Failure().Message(), "");
  EXPECT_EQ(Failure("x", 7).Code(), 7);
}

TEST(Failure, OtherMessagesAreOwnedCopies) {
  std::string text = "Timed out";
  const Failure failure(text, -2);
  // Changing the source after construction shows the Failure holds its own copy.
  text[0] = 'X';
  EXPECT_TRUE(failure.OwnsMessage());
  EXPECT_EQ(failure.Message(), "Timed out");
  EXPECT_EQ(failure.Code(), -2);

  const char* pointer = "pointer";
  // A plain pointer, unlike an array, is copied.
  EXPECT_TRUE(Failure(pointer).OwnsMessage());
}

TEST(Failure, NamedTemplatesKeepTheirParameters) {
  const Failure failure("Error response for {method} {url}: {error}",
                        {NamedValue("GET"), NamedValue("/x"), NamedValue(404)});
  // Placeholders are filled from the NamedValues in the order the placeholders appear: method=GET,
  // url=/x, error=404.
  EXPECT_EQ(failure.Message(), "Error response for GET /x: 404");
  // The formatted text is owned even though the template was a literal.
  EXPECT_TRUE(failure.OwnsMessage());
  ASSERT_EQ(failure.Parameters().size(), 3u);
  EXPECT_EQ(failure.Parameters().at("url").AsText(), "/x");
  EXPECT_EQ(failure.Parameters().at("error").AsSigned(), 404);
}

// Counts live instances, to show that MaybeType builds and destroys exactly
// what it holds.
struct Tracked {
  // Shared by every instance: each constructor adds one and the destructor removes one, so zero
  // means nothing leaked or was destroyed twice.
  static inline int live = 0;
  int value;
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& other) : value(other.value) { ++live; }
  Tracked(Tracked&& other) noexcept : value(other.value) { ++live; }
  ~Tracked() { --live; }
};

// Odd numbers give a Failure such as "odd: 3"; even ones give Tracked(number / 2), e.g. 8 gives 4.
MaybeType<Failure, Tracked> Half(int number) {
  if (number % 2 != 0) {
    return Failure(std::string("odd: ") + std::to_string(number));
  }
  return Tracked(number / 2);
}

TEST(MaybeType, HoldsAValueOrAFailure) {
  {
    auto half = Half(8);
    ASSERT_TRUE(half.HasValue());
    EXPECT_FALSE(half.HasFailure());
    EXPECT_EQ(half.Value().value, 4);

    auto odd = Half(3);
    ASSERT_TRUE(odd.HasFailure());
    EXPECT_EQ(odd.GetFailure().Message(), "odd: 3");

    auto copy = half;
    EXPECT_EQ(copy.Value().value, 4);
    copy = odd;
    EXPECT_TRUE(copy.HasFailure());
    copy = std::move(half);
    EXPECT_EQ(copy.Value().value, 4);
    // Of the Tracked objects, only copy's and the moved-from half's remain; odd holds a failure,
    // and copy's earlier value went when odd was assigned.
    EXPECT_EQ(Tracked::live, 2);  // copy and the moved-from half
  }
  // Leaving the scope destroys both remaining instances.
  EXPECT_EQ(Tracked::live, 0);
}

TEST(MaybeType, VoidHoldsOnlyAFailure) {
  // A default-constructed void MaybeType counts as holding a value.
  const MaybeType<Failure, void> ok;
  EXPECT_TRUE(ok.HasValue());
  const MaybeType<Failure, void> failed = Failure("Finalizing");
  EXPECT_TRUE(failed.HasFailure());
  EXPECT_EQ(failed.GetFailure().Message(), "Finalizing");
}

}  // namespace
}  // namespace Vexa
