// The page pool as the running plug-in sees it.
//
// The plug-in always holds trees of its own (its registry's values, cached
// replies, watched resources), so the page pool always has a region in use and
// a short-lived tree takes its pages from there. Alone in a benchmark, every
// tree would instead map a fresh region and give it back to the system when it
// dies, paying for the system calls and the first touch of every page.
// KeepPagePoolWarm() recreates the plug-in's situation with one small tree that
// lives until the process ends; LetPagePoolGoCold() drops it, for benchmarks
// that show the cost of a tree that is alone.
#pragma once

#include <memory>
#include <string>

#include "vexa/binding/value/property.h"

namespace Vexa::Bench {

inline std::unique_ptr<BindingProperty>& LongLivedTree() {
  static std::unique_ptr<BindingProperty> tree;
  return tree;
}

inline void KeepPagePoolWarm() {
  std::unique_ptr<BindingProperty>& tree = LongLivedTree();
  if (tree == nullptr) {
    tree = std::make_unique<BindingProperty>();
    for (int i = 0; i < 64; ++i) {
      tree->GetField("held field " + std::to_string(i)).SetSigned(i);
    }
  }
}

inline void LetPagePoolGoCold() { LongLivedTree().reset(); }

}  // namespace Vexa::Bench
