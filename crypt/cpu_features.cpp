// Processor feature detection through CPUID, done once, with a switch that lets tests run the
// portable code on a processor that has the extensions.
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

CpuFeatures Detect() {
  CpuFeatures features;
#if defined(__i386__) || defined(__x86_64__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    bool sse2 = (edx & (1u << 26)) != 0;
    features.ssse3 = sse2 && (ecx & (1u << 9)) != 0;
    features.sse41 = sse2 && (ecx & (1u << 19)) != 0;
    features.pclmul = features.sse41 && (ecx & (1u << 1)) != 0;
    features.aesni = features.sse41 && (ecx & (1u << 25)) != 0;
  }
  if (features.ssse3 && features.sse41 && __get_cpuid_max(0, nullptr) >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    features.sha = (ebx & (1u << 29)) != 0;
  }
#endif
  return features;
}

const CpuFeatures kNone;
bool forcedPortable = false;

}  // namespace

const CpuFeatures& DetectedCpuFeatures() {
  static const CpuFeatures detected = Detect();
  return detected;
}

const CpuFeatures& UsableCpuFeatures() {
  return forcedPortable ? kNone : DetectedCpuFeatures();
}

void ForcePortableCrypto(bool force) { forcedPortable = force; }
