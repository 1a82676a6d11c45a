// Values nested a million levels deep, handled on a thread with a 1 MiB stack
// as the host's threads have: nothing may recurse per level.
#include <gtest/gtest.h>

#include <cstdint>

#include "vexa/binding/conversion/host_value_conversion.h"
#include "vexa/binding/value/property.h"
#include "vexa/binding/value/property_visitor.h"
#include "tests/support/small_stack.h"

namespace Vexa {
namespace {

constexpr std::uint32_t kDepth = 1000000;

// Tracks how deep the walk went and that every Begin has its End.
class DepthVisitor : public PropertyVisitor {
 public:
  std::uint32_t depth = 0;
  std::uint32_t deepest = 0;
  std::uint32_t leaves = 0;
  void BeginCollection(std::uint32_t) override { Enter(); }
  void EndCollection() override { --depth; }
  void BeginStructure(std::uint32_t) override { Enter(); }
  void EndStructure() override { --depth; }
  void VisitSigned(std::int64_t) override { ++leaves; }

 private:
  void Enter() {
    if (++depth > deepest) {
      deepest = depth;
    }
  }
};

// Levels alternate between a one-element collection and a one-field
// structure; the innermost value is the number 7.
void BuildChain(BindingProperty& root) {
  BindingProperty* current = &root;
  for (std::uint32_t level = 0; level < kDepth; ++level) {
    current = level % 2 == 0 ? &current->GetElement(0) : &current->GetField("f");
  }
  current->SetSigned(7);
}

std::uint32_t ChainDepth(const BindingProperty& root) {
  std::uint32_t depth = 0;
  const BindingProperty* current = &root;
  while (current->Kind() == BindingPropertyKind::Collection || current->Kind() == BindingPropertyKind::Structure) {
    current = current->Kind() == BindingPropertyKind::Collection ? &current->ElementAt(0) : &current->FindField("f");
    ++depth;
  }
  EXPECT_EQ(current->GetSigned(), 7);
  return depth;
}

TEST(DeepNesting, AMillionLevelsOnAOneMegabyteStack) {
  ASSERT_TRUE(TestSupport::RunOnSmallStack(TestSupport::kHostStackBytes, [] {
    BindingProperty root;
    BuildChain(root);
    EXPECT_EQ(ChainDepth(root), kDepth);

    BindingProperty copy(root);
    EXPECT_EQ(ChainDepth(copy), kDepth);

    DepthVisitor visitor;
    copy.Accept(visitor);
    EXPECT_EQ(visitor.deepest, kDepth);
    EXPECT_EQ(visitor.depth, 0u);
    EXPECT_EQ(visitor.leaves, 1u);

    HostValue flat = ToHostValue(copy);
    copy.Clear();
    BindingResult back = FromHostValue(flat, "<result>");
    DestroyHostValue(flat);
    ASSERT_TRUE(back.Succeeded());
    EXPECT_EQ(ChainDepth(back.Value()), kDepth);

    // Unwrapping one level inside the same tree scans, but never recurses.
    root.MoveFrom(root.GetElement(0));
    EXPECT_EQ(ChainDepth(root), kDepth - 1);
    // root, back and the results are destroyed here, a million levels each.
  }));
}

}  // namespace
}  // namespace Vexa
