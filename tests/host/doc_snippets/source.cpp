// Regions for the snippet check's own tests.
int main() {
  // [docs:outer]
  int total = 0;
  // [docs:inner]
  for (int i : {1, 2, 3}) total += i;  // [brackets]; and semicolons
  // [docs:end]

  return total;
  // [docs:end]
}
# [docs:hash]
set(x "a;b")
# [docs:end]
// [docs:open]
int never_closed = 0;
