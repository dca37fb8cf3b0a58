/* GCC traces edges by calling __sanitizer_cov_trace_pc, which today's libFuzzer refuses;
   fuzz_mqtt.sh renames that call to SpaCovTracePc, which bumps libFuzzer's inline 8-bit
   counters, indexed by the caller's address. */
#include <stddef.h>
#include <stdint.h>

void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);
void __sanitizer_cov_pcs_init(const uintptr_t* start, const uintptr_t* stop);

static uint8_t counters[1 << 16];

__attribute__((constructor)) static void RegisterCounters(void) {
  __sanitizer_cov_8bit_counters_init(counters, counters + sizeof counters);
}

void SpaCovTracePc(void) {
  uintptr_t pc = (uintptr_t)__builtin_return_address(0);
  counters[(pc ^ (pc >> 16)) & 0xFFFF]++;
}
