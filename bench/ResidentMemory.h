#pragma once

#include <cstring>
#include <fstream>
#include <string>

// The kernel's account of this process's resident memory, for the peak-memory figures.
namespace ResidentMemory {

// A kB figure of /proc/self/status ("VmRSS:", "VmHWM:"); -1 when it is missing.
inline long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// Starts the high-water mark (VmHWM) afresh from what is resident now.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace ResidentMemory
