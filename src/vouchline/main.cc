// Placeholder until the checker lands: says so and exits with the usage-error code.
#include <cstdio>

int main() {
  std::fputs("vouchline: not implemented yet\n", stderr);
  return 2;
}
