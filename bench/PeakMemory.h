#pragma once
// The peak resident memory of this process image, for a benchmark child to report itself. The
// ru_maxrss that wait4() and getrusage() give a child started by fork and exec also counts the
// image it replaced, a copy of the benchmark process, so a child smaller than its parent would
// be reported at the parent's size. VmHWM belongs to the running image alone.

#include <cstdio>
#include <cstring>

namespace tarven::bench {

// In KiB; -1 where /proc does not say.
inline long peakResidentKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            std::sscanf(line + 6, "%ld", &kib);
            break;
        }
    std::fclose(f);
    return kib;
}

}  // namespace tarven::bench
